// The words of the program's command line, which the switches and the local logon's node number
// are read from.
#pragma once

#include <string>
#include <vector>

namespace korvex {

// The words of the program's command line. Runs of bytes up to 20h (spaces, tabs and other
// control characters) separate them, as DOS splits its command tail.
std::vector<std::string> CommandLineWords();

}  // namespace korvex
