// Korvex, the door kit: the one header a door includes. It brings the start-up and exit, output
// to the caller and the local screen, input, the sysop's status line, the multitasker, the door
// state, the local console, and the configuration-line and reading rules the tools share. Every
// name of the kit is in namespace korvex; the local console's own calls are korvex::console.
#pragma once

#include "kit/config/config_line.h"
#include "kit/console/console.h"
#include "kit/core/input.h"
#include "kit/core/multitasker.h"
#include "kit/core/output.h"
#include "kit/core/startup.h"
#include "kit/core/status_line.h"
#include "kit/reading/reading_rules.h"
#include "kit/state/door_state.h"
