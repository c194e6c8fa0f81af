// The caller's end of a door's line, of every kind a BBS hands a door: a socketpair end passed
// down as fd:N, two pipes as the door's standard input and output, a pty whose slave the door
// opens by name or inherits as fd:N, and a telnet client of the door's own listener.
//
// The caller reads at most as many bytes as the test allows, so that "cut after the k-th byte"
// means exactly k bytes reached the caller before its side went away.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/pc/line_peer.h"
#include "tests/support/child_process.h"

enum class LineKind { kSocket, kPipe, kPtyDevice, kPtyFd, kListener };

// "socket", "pipe", "pty-device", "pty-fd", "listener".
std::string_view LineName(LineKind kind);

class CallerLine {
 public:
  // A line for COM `comPort` of the door; 0 wires it to every port (for a drop file that may
  // name any of them).
  CallerLine(LineKind kind, int comPort);

  LineKind Kind() const { return kind_; }
  // The KORVEX_COMn settings for the door: the line's port wired, the others to nothing.
  std::vector<std::pair<std::string, std::string>> DoorEnvironment() const;
  // Hands the door its descriptors and sets its environment (the console is headless when the
  // door's standard input and output are the line).
  void WireDoor(ChildOptions& options) const;
  // Once the door runs: lets go of the door's ends here, and connects to a listener. False when
  // the listener never answered.
  bool Connect(int timeoutMs = 10000);
  // Waits until the door holds its end: a pty it opens by name is not its line until it has
  // opened the device (the other kinds are handed down, or connected by Connect). False at the
  // deadline.
  bool WaitUntilDoorHoldsLine(int timeoutMs = 10000) const;

  // Reads what has arrived within timeoutMs into `into`, never letting `into` grow past
  // `limit`. False once the door's side is closed (or the line was cut here).
  bool Read(std::string& into, size_t limit, int timeoutMs);
  void Send(std::string_view bytes);
  // The caller hangs up: every descriptor of the caller's side is closed.
  void Cut();
  bool IsCut() const { return cut_; }

 private:
  int ReadFd() const;
  int WriteFd() const;

  LineKind kind_;
  int comPort_;
  bool cut_ = false;
  // The caller's side: one descriptor both ways, or two for the pipes.
  Fd callerIn_, callerOut_;
  // The door's side while it is handed down.
  Fd doorIn_, doorOut_;
  std::string devicePath_;
  int tcpPort_ = 0;
};
