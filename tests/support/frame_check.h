// Whether a terminal shows a frame of video memory the way the sysop sees it: every glyph in its
// colours, and every blank in its background (a blank's foreground and blink show nothing, and a
// terminal's erase does not keep them). For the ANSI model fed with the renderer's bytes, and for
// a tmux pane's capture alike.
#pragma once

#include <gtest/gtest.h>

#include "pc/machine/video.h"
#include "tests/support/ansi_screen.h"

// Compares every cell; on failure, names the first few cells that differ.
::testing::AssertionResult ShowsFrame(const AnsiScreen& screen, const pc::Frame& frame);
