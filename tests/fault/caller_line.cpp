/*
 * Plays the caller on a door's line, whichever way the door is attached. The constructor makes the
 * descriptors or picks a port, WireDoor hands the door's side to the child's options, and Connect,
 * called once the child runs, drops the local copies and dials a listener. After that Read and
 * Send work on the caller's side until Cut closes it. Apart from the pipes, one descriptor serves
 * both directions.
 */
#include "tests/fault/caller_line.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

std::string_view LineName(LineKind kind) {
  switch (kind) {
    case LineKind::kSocket:
      return "socket";
    case LineKind::kPipe:
      return "pipe";
    case LineKind::kPtyDevice:
      return "pty-device";
    case LineKind::kPtyFd:
      return "pty-fd";
    case LineKind::kListener:
      return "listener";
  }
  return "?";
}

// Ignoring SIGPIPE holds for the whole test process, not just for this object.
CallerLine::CallerLine(LineKind kind, int comPort) : kind_(kind), comPort_(comPort) {
  // A write to a door that has gone must come back as an error, not end the test.
  signal(SIGPIPE, SIG_IGN);
  switch (kind) {
    case LineKind::kSocket: {
      FdPair pair = MakeSocketPair();
      doorIn_ = std::move(pair.mine);
      callerIn_ = std::move(pair.theirs);
      break;
    }
    case LineKind::kPipe: {
      PipeLine pipes = MakePipeLine();
      doorIn_ = std::move(pipes.machineIn);
      doorOut_ = std::move(pipes.machineOut);
      callerIn_ = std::move(pipes.callerIn);
      callerOut_ = std::move(pipes.callerOut);
      break;
    }
    // For kPtyDevice only the path is kept, as the door opens the slave itself; for kPtyFd the
    // slave is opened here to be inherited.
    case LineKind::kPtyDevice:
    case LineKind::kPtyFd: {
      PtyPair pty = MakePty();
      callerIn_ = std::move(pty.master);
      devicePath_ = pty.slavePath;
      if (kind == LineKind::kPtyFd) {
        // A BBS that hands over a pty has set it up for raw bytes; so do we.
        doorIn_ = Fd(open(devicePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        termios t{};
        // Without raw mode the terminal layer would echo input and translate line ends, and byte
        // counts would no longer match what was sent.
        if (doorIn_.get() >= 0 && tcgetattr(doorIn_.get(), &t) == 0) {
          cfmakeraw(&t);
          tcsetattr(doorIn_.get(), TCSANOW, &t);
        }
      }
      break;
    }
    case LineKind::kListener:
      // The number is needed before the door starts, because it goes into the door's environment.
      tcpPort_ = FreeLoopbackPort();
      break;
  }
}

// With comPort 2 on a socket, KORVEX_COM2 is "fd:3" and the other three are "none"; with 0 all
// four are "fd:3".
std::vector<std::pair<std::string, std::string>> CallerLine::DoorEnvironment() const {
  std::string wiring;
  switch (kind_) {
    case LineKind::kSocket:
    case LineKind::kPtyFd:
      wiring = "fd:3";
      break;
    case LineKind::kPipe:
      wiring = "stdio";
      break;
    case LineKind::kPtyDevice:
      wiring = devicePath_;
      break;
    case LineKind::kListener:
      wiring = "tcp:127.0.0.1:" + std::to_string(tcpPort_);
      break;
  }
  std::vector<std::pair<std::string, std::string>> env;
  for (int port = 1; port <= 4; ++port)
    env.emplace_back("KORVEX_COM" + std::to_string(port),
                     comPort_ == 0 || port == comPort_ ? wiring : "none");
  return env;
}

void CallerLine::WireDoor(ChildOptions& options) const {
  for (const auto& [name, value] : DoorEnvironment())
    options.env.push_back(name + "=" + value);
  // Each pair is the number in the child, then the descriptor here. The 3 must agree with the
  // "fd:3" of DoorEnvironment. A listener or a pty opened by name has no doorIn_, so nothing is
  // passed.
  if (kind_ == LineKind::kPipe) {
    options.passFds.push_back({0, doorIn_.get()});
    options.passFds.push_back({1, doorOut_.get()});
  } else if (doorIn_.get() >= 0) {
    options.passFds.push_back({3, doorIn_.get()});
  }
}

bool CallerLine::Connect(int timeoutMs) {
  // A copy left open here would keep the line alive after the door exits, and Read would not see
  // the end. Closing before the child has its descriptors would leave it without a line.
  doorIn_.Close();
  doorOut_.Close();
  if (kind_ != LineKind::kListener) return true;
  // Only the sleeps count towards the deadline; time spent in the connection attempts comes on
  // top.
  for (int waited = 0; waited <= timeoutMs; waited += 10) {
    callerIn_ = ConnectLoopback("127.0.0.1", tcpPort_);
    if (callerIn_.get() >= 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

namespace {

// True when some process has `path` open.
bool HeldOpen(const std::string& path) {
  std::error_code ignored;
  for (const auto& process : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string name = process.path().filename().string();
    if (name.empty() || name[0] < '0' || name[0] > '9') continue;
    std::filesystem::directory_iterator fds(process.path() / "fd", ignored);
    for (auto it = fds; it != std::filesystem::directory_iterator(); it.increment(ignored)) {
      if (std::filesystem::read_symlink(it->path(), ignored) == path) return true;
      if (ignored) break;
    }
  }
  return false;
}

}  // namespace

bool CallerLine::WaitUntilDoorHoldsLine(int timeoutMs) const {
  if (kind_ != LineKind::kPtyDevice) return true;
  for (int waited = 0; waited <= timeoutMs; waited += 2) {
    if (HeldOpen(devicePath_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

int CallerLine::ReadFd() const {
  return callerIn_.get();
}
int CallerLine::WriteFd() const {
  // callerOut_ is set for pipes alone; the other kinds write to the descriptor they read.
  return callerOut_.get() >= 0 ? callerOut_.get() : callerIn_.get();
}

bool CallerLine::Read(std::string& into, size_t limit, int timeoutMs) {
  if (cut_ || ReadFd() < 0) return false;
  // At the limit the bytes stay in the line and the wait is slept off, so that a polling loop
  // doesn't spin. A closed line isn't noticed in this state.
  if (into.size() >= limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return true;
  }
  pollfd p{ReadFd(), POLLIN, 0};
  const int ready = poll(&p, 1, timeoutMs);
  if (ready <= 0) return true;
  char buffer[65536];
  // With limit 100 and 97 bytes held, at most 3 are taken, however many are waiting.
  size_t want = limit - into.size();
  if (want > sizeof buffer) want = sizeof buffer;
  const ssize_t n = read(ReadFd(), buffer, want);
  if (n > 0) {
    into.append(buffer, static_cast<size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  // A pty master reads EIO while no slave is open: before the door has opened its device,
  // that is not the door going away.
  if (n < 0 && errno == EIO && kind_ == LineKind::kPtyDevice && into.empty()) {
    // poll has returned without waiting out the timeout here, so a short sleep keeps the caller's
    // loop from spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs > 5 ? 5 : timeoutMs));
    return true;
  }
  return false;
}

void CallerLine::Send(std::string_view bytes) {
  if (cut_ || WriteFd() < 0) return;
  // A write may take only part of the bytes; the rest is sent in the next round.
  while (!bytes.empty()) {
    const ssize_t n = write(WriteFd(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the door's side is gone; the caller does not care
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void CallerLine::Cut() {
  cut_ = true;
  callerIn_.Close();
  callerOut_.Close();
}
