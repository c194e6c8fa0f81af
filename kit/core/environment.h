// What the door finds out about its surroundings: how to give time slices back to the
// multitasker it runs under, the report of it on the local screen, and whether the caller's
// terminal speaks RIP.
#pragma once

#include <string_view>

// Gives up the rest of the time slice the way the environment in Door.Multitasker wants it.
void ReleaseTimeSlice();
// The environment's name on the local screen.
void ReportMultitasker();
std::string_view MultitaskerReportText(int multitasker);
// Sends the RIP query and listens for the answer; true for a RIP terminal.
bool DetectRip();
