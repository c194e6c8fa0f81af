// The one fatal stop of the configuration and drop-file steps. It runs before the serial port is
// opened, so everything it writes is on the local screen only.
#pragma once

#include <string>
#include <string_view>

namespace korvex {

// What the stop writes: two beeps, "ERROR: " and the message on a line of its own, two beeps.
std::string FatalStopText(std::string_view message);

// Writes FatalStopText, leaves the sysop two seconds to read it, and ends the program with exit
// code 0 through the exit chain.
[[noreturn]] void FatalStop(std::string_view message);

}  // namespace korvex
