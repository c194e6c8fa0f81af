// What the drop-file tests share on top of DoorTest: a door state as the configuration leaves
// it, the sample files, and a way to run the drop-file step as start-up runs it.
#pragma once

#include <string>
#include <string_view>

#include "kit/dropfiles/drop_file.h"
#include "tests/kit/config/door_fixture.h"

class DropFileTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    // What start-up and the configuration leave behind before the drop file is read.
    korvex::Door.NodeNumber = 1;
    korvex::Door.MaxTime = 999;
    korvex::Door.SysopFirstName = "DORAN";
    korvex::Door.SysopLastName = "MELKIS";
    korvex::Door.BbsName = "The Copper Kettle BBS";
  }

  // Writes the bytes under the name, clears the screen and runs the drop-file step for the board
  // type; true when the step returned.
  bool ReadFileAs(const std::string& name, const std::string& bytes, uint8_t bbsType) {
    WriteFile(name, bytes);
    pc::ResetVideo();
    korvex::console::ResetConsole();
    return ReadAs(bbsType) == -1;
  }

  // Runs the drop-file step for the board type; the exit code, or -1 when it returned.
  int ReadAs(uint8_t bbsType) {
    korvex::Door.BbsType = bbsType;
    return ExitCodeOf([] { korvex::ReadDropFile(); });
  }
};

// A sample as the BBS writes it (CR LF) and as a BBS on Linux writes it (LF alone).
inline std::vector<std::string> BothLineEnds(const std::string& sample) {
  return {sample, WithLfOnly(sample)};
}

// The lines of a CR LF text, line n (1-based) replaced; lines are added when n is past the end.
inline std::string WithLine(std::string_view text, int n, std::string_view replacement) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(at, end - at));
    at = end + 2;
  }
  if (static_cast<int>(lines.size()) < n) lines.resize(static_cast<size_t>(n));
  lines[static_cast<size_t>(n - 1)] = std::string(replacement);
  std::string out;
  for (const std::string& l : lines)
    out += l + "\r\n";
  return out;
}
