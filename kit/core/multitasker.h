// The multitasker the door runs under: found once at program start, reported on the local screen
// at the end of start-up, and asked, through ReleaseTimeSlice, to run other programs while the
// door waits. The codes are the door state's MultitaskerCode.
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/state/door_state.h"

namespace korvex {

// Asks the machine what it runs: DESQview, then Windows in enhanced mode, then the DOS version
// (OS/2 answers 10 or 20, Windows NT's DOS box the true version 5.50). The result is 0 to 5,
// kMultitaskerDos5Network for every DOS from 5 on: start-up decides between 5 and 6. Runs once,
// before StartKit, whose report and releases then go by Door.Multitasker.
MultitaskerCode ProbeEnvironment();
// Gives up the rest of the time slice the way the environment in Door.Multitasker wants it.
void ReleaseTimeSlice();
// The environment's name on the local screen.
void ReportMultitasker();
std::string_view MultitaskerReportText(int multitasker);

}  // namespace korvex
