// The words the sysop wires the machine with, as read: KORVEX_COM1 .. KORVEX_COM4
// (pc/machine/wiring.h lists them) and KORVEX_CONSOLE. Pure: the machine builds its lines and
// chooses its console from them.
#pragma once

#include <string>
#include <string_view>

namespace pc {

// One wiring word, as read. Pure: the machine builds its endpoints from it.
struct Wiring {
  enum class Kind { kUnnamed, kNone, kStdio, kFd, kTcp, kConnect, kDevice, kMistake };
  Kind kind = Kind::kUnnamed;
  std::string word;     // as the sysop wrote it
  int fd = -1;          // kFd
  bool telnet = false;  // kFd, kConnect
  std::string host;     // kTcp: empty for loopback; kConnect: never empty
  std::string service;  // kTcp, kConnect: the port number
  std::string path;     // kDevice
  std::string mistake;  // kMistake: what is wrong with the word
};
Wiring ParseWiring(std::string_view word);

// KORVEX_CONSOLE, as read: nothing said (the terminal on standard input and output), "none" in
// any letter case (no terminal at all), or the name of a terminal to draw on.
struct ConsoleWiring {
  enum class Kind { kDefault, kNone, kTerminal };
  Kind kind = Kind::kDefault;
  std::string path;
};
ConsoleWiring ParseConsoleWiring(std::string_view word);

}  // namespace pc
