// Tests that drive an outside program (tmux, telnet) need it installed. On a developer's machine
// without it they are skipped, with a note; under CI (CI=true in the environment) they fail
// instead, because a CI run that quietly skips them has not tested what it says it has.
//
//   REQUIRE_TOOL(TmuxPane::Available(), "tmux");
//
// Use it in a test body or in a fixture's SetUp: both the skip and the failure end it there.
#pragma once

#include <gtest/gtest.h>

// True when the environment marks this run as CI: CI set to "true" (any letter case) or "1".
bool RunningUnderCi();

#define REQUIRE_TOOL(available, tool)                                                      \
  do {                                                                                     \
    if (!(available)) {                                                                    \
      if (RunningUnderCi()) FAIL() << (tool) << " is not installed, and CI=true needs it"; \
      GTEST_SKIP() << (tool) << " is not installed";                                       \
    }                                                                                      \
  } while (false)
