#include "kit/config/command_line.h"

#include "kit/reading/command_words.h"
#include "kit/reading/reading_rules.h"
#include "kit/state/door_state.h"

namespace {

void ApplySwitch(char letter, const std::string& value) {
  switch (letter) {
    case 'B':
      Door.LockedBaud = ParseNumber(value);
      break;
    case 'C':
      Door.ComPort = static_cast<uint8_t>(ParseNumber(value));
      break;
    case 'L':
      Door.ForceLocal = true;
      break;
    case 'M':
      Door.ConfigSuffix = value;
      break;
    case 'N':
      Door.NodeNumber = static_cast<uint8_t>(ParseNumber(value));
      break;
    case 'P':
      Door.DropFilePath = value.empty() || value.back() != '\\' ? value + '\\' : value;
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
  for (const std::string& word : CommandLineWords()) {
    const std::string upper = UpperText(word);
    if (upper.size() < 2 || upper[0] != '/') continue;
    ApplySwitch(upper[1], upper.substr(2));
  }
}
