// The door's binding of the disc screen: the kit's output path, so the caller sees the screen in
// ANSI colour and the sysop sees it on the local screen.
#pragma once

#include "door/disc_screen.h"

extern const ScreenWriter kDoorWriter;
