// The kit's start-up and its exit handling. StartKit fills the door state from its defaults, the
// command line and the configuration file, the drop file, opens the caller's line, checks for
// RIP and reports the environment. KitExit runs at every end of the program after that: it drains
// and closes the line, puts the text mode back and shows the cursor.
#pragma once

#include <string_view>

namespace korvex {

void StartKit(std::string_view configName);
void KitExit();

}  // namespace korvex
