// Standard output of the machine. What the run-time writes (its error report, a program's plain
// messages) goes to standard output, which is the local screen. The console installs its writer
// at start; until then the text goes into video memory like the BIOS teletype writes it.
#pragma once

#include <string_view>

namespace pc {

using OutputWriter = void (*)(std::string_view text);
void SetStandardOutput(OutputWriter writer);
void WriteStandardOutput(std::string_view text);

}  // namespace pc
