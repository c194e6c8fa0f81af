// The local logon: no drop file; the person at the local keyboard types the caller's name.
#include "kit/console/console.h"
#include "kit/dropfiles/drop_file.h"
#include "kit/reading/command_words.h"
#include "kit/state/door_state.h"

namespace korvex {

namespace {

// Code page 437 box: corners DA BF C0 D9, lines C4 and B3.
const char kBoxTop[] =
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF";
const char kBoxMiddle[] = "\xB3          Local Logon          \xB3";
const char kBoxBottom[] =
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9";

constexpr int16_t kLocalMinutes = 120;
constexpr uint16_t kLocalSecurity = 255;

// The first word of the command line as a node number; a switch or no word reads as 0 and
// leaves the node alone.
void TakeNodeFromCommandLine() {
  const std::vector<std::string> words = CommandLineWords();
  if (words.empty()) return;
  const int16_t node = static_cast<int16_t>(ParseNumber(words[0]));
  if (node > 0) Door.NodeNumber = static_cast<uint8_t>(node);
}

}  // namespace

void LocalLogon() {
  TakeNodeFromCommandLine();
  Door.LocalMode = true;

  console::WriteLine();
  console::WriteLine(kBoxTop);
  console::WriteLine(kBoxMiddle);
  console::WriteLine(kBoxBottom);
  console::WriteLine();
  console::WriteLine("Please enter your name below (or leave blank for " +
                     Door.SysopFirstName.str() + " " + Door.SysopLastName.str() + "):");
  console::Write(">");
  const std::string typed = console::ReadLine();

  if (typed.empty()) {
    Door.UserFirstName = UpperText(Door.SysopFirstName.view());
    Door.UserLastName = UpperText(Door.SysopLastName.view());
  } else {
    SetUserName(SplitName(typed, true));
    // Asked once only: an empty answer leaves the last name empty.
    if (Door.UserLastName.empty()) {
      console::WriteLine("Please enter your last name:");
      console::Write(">");
      Door.UserLastName = UpperText(console::ReadLine());
    }
  }

  Door.GraphicsMode = kGraphicsAnsi;
  Door.TimeLeft = kLocalMinutes;
  Door.SecurityLevel = kLocalSecurity;
}

}  // namespace korvex
