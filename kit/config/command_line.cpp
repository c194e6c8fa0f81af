#include "kit/config/command_line.h"

#include "kit/reading/command_words.h"
#include "kit/reading/reading_rules.h"
#include "kit/state/door_state.h"
#include "pc/machine/dos_files.h"

namespace korvex {

namespace {

// /D: a file, or a directory as /P has it. A Linux path has its letter case, so the value is
// taken as it was written; the file name resolver would find an upper-cased one too, but not
// tell apart two names that differ only in case. /D alone names nothing and changes nothing.
void SetDropFile(const std::string& path) {
  if (path.empty()) return;
  const char last = path.back();
  if (last == '\\' || last == '/') {
    Door.DropFilePath = path;
    Door.DropFileGiven = "";
  } else if (pc::IsDosDirectory(path)) {
    Door.DropFilePath = path + '\\';
    Door.DropFileGiven = "";
  } else {
    Door.DropFileGiven = path;
  }
}

uint8_t NodeOfSwitch(const std::string& value) {
  return static_cast<uint8_t>(ParseNumber(value));
}

void ApplySwitch(char letter, const std::string& value, const std::string& asWritten) {
  switch (letter) {
    case 'B':
      Door.LockedBaud = ParseNumber(value);
      break;
    case 'C':
      Door.ComPort = static_cast<uint8_t>(ParseNumber(value));
      break;
    case 'D':
      SetDropFile(asWritten);
      break;
    case 'H':
      Door.LineHandleGiven = true;
      Door.LineHandle = ParseNumber(value);
      break;
    case 'L':
      Door.ForceLocal = true;
      break;
    case 'M':
      Door.ConfigSuffix = value;
      break;
    case 'N':
      Door.NodeNumber = NodeOfSwitch(value);
      break;
    case 'P':
      Door.DropFilePath = value.empty() || value.back() != '\\' ? value + '\\' : value;
      Door.DropFileGiven = "";
      break;
    case 'R':
      Door.ForceRip = true;
      break;
    case 'V':
      Door.LocalScreenOff = true;
      break;
    case 'W':
      Door.NetworkSwitch = true;
      break;
    default:  // /E and every letter the kit does not know
      break;
  }
}

}  // namespace

void ParseCommandLine() {
  Door.ForceLocal = false;
  Door.DropFilePath = "";
  Door.ConfigSuffix = "";
  Door.DropFileGiven = "";
  Door.LineHandleGiven = false;
  Door.LineHandle = 0;
  for (const std::string& word : CommandLineWords()) {
    const std::string upper = UpperText(word);
    if (upper.size() < 2 || upper[0] != '/') continue;
    ApplySwitch(upper[1], upper.substr(2), word.substr(2));
  }
}

uint8_t CommandLineNode() {
  uint8_t node = 0;
  for (const std::string& word : CommandLineWords()) {
    const std::string upper = UpperText(word);
    if (upper.size() >= 2 && upper[0] == '/' && upper[1] == 'N')
      node = NodeOfSwitch(upper.substr(2));
  }
  return node;
}

}  // namespace korvex
