// The far end of a caller's line for the line tests: the socket, pipe or pty master a test
// holds while the machine holds the other end, and small helpers to talk through it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "pc/machine/wiring.h"

// Closes the descriptor it holds, once.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(Fd&& o) noexcept : fd_(o.Release()) {}
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  int Release();
  void Close();

 private:
  int fd_ = -1;
};

struct FdPair {
  Fd mine;    // the machine's end
  Fd theirs;  // the caller's end
};

FdPair MakeSocketPair();
// Two pipes: `input` is read by the machine and written by the caller, `output` the other way.
struct PipeLine {
  Fd machineIn, callerOut;  // caller -> machine
  Fd machineOut, callerIn;  // machine -> caller
};
PipeLine MakePipeLine();
// A pty: the master stays with the test (the caller's end); `slavePath` is the device.
struct PtyPair {
  Fd master;
  std::string slavePath;
};
PtyPair MakePty();

void WriteAll(int fd, std::string_view bytes);
// Reads what is there within waitMs (stops early once `want` bytes came, when want > 0).
std::string ReadFor(int fd, int waitMs, size_t want = 0);
// True when the descriptor has something to read right now.
bool Readable(int fd);

// Shrinks a socket's kernel buffers, so that a peer that stops reading fills them quickly.
void ShrinkSocketBuffers(int fd);

// A TCP client of a listener on this machine.
Fd ConnectLoopback(const std::string& host, int port);
// A listening socket of the test on `host` ("127.0.0.1" or "::1"), on a port the system picks
// (given back in `port`), with the backlog given; closed (-1) when it cannot be had.
Fd ListenLoopback(const std::string& host, int& port, int backlog = 4);
// Takes one connection from a listener, waiting up to waitMs for it; closed when none came.
Fd AcceptWithin(int listener, int waitMs);
// A free TCP port on 127.0.0.1 at the moment of asking.
int FreeLoopbackPort();
// True when something listens on 127.0.0.1:port, seen without connecting (a connection would
// be a door's one caller).
bool ListeningOnLoopback(int port);

// True when some row of video memory contains `text` (rows themselves: tests/support/screen.h).
bool ScreenShows(std::string_view text);

// What the machine's side of a line holds for the door now, taken byte by byte as the door
// takes it.
std::string TakeAll(pc::LineEndpoint& line);
inline std::string TakeAll(pc::LineEndpoint* line) {
  return TakeAll(*line);
}
// Sends text from the door's side a byte at a time, as the UART hands bytes on.
void SendText(pc::LineEndpoint& line, std::string_view text);
