// One showdisc session with a caller on a line, as the fault runs drive it: a node directory
// with tavo.cfg, tavo.bbs and DOOR.SYS for COM2, the caller on a line of a chosen kind, the
// local screen headless and written to a snapshot whose writes are counted.
//
// The caller behaves like a real terminal: it answers the RIP query the moment it arrives
// (with an answer that is not RIP) and reads the screen; when and whether it presses a key or
// hangs up is the test's choice.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fault/caller_line.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

enum class Backend { kInternal, kFossil };

struct SessionSetup {
  Backend backend = Backend::kInternal;
  LineKind line = LineKind::kSocket;
};

// "internal/socket", "fossil/pty-device", ...
std::string SetupName(const SessionSetup& setup);

inline constexpr std::string_view kRipQuery = "\x1B[!";
inline constexpr std::string_view kNotRip = "xRIPxxxxxxxxxx";
// The last thing the door sends before it waits for the key: the cursor to the prompt.
inline constexpr std::string_view kScreenEnd = "\x1B[21;33f";
inline constexpr std::string_view kCarrierDropped = "Carrier Dropped, returning to BBS.";
// The door's COM port in DOOR.SYS.
constexpr int kDoorPort = 2;

// Writes the node's files: tavo.cfg (with FOSSIL for that backend), tavo.bbs and DOOR.SYS.
void PrepareNode(const ScratchDir& node, Backend backend);

// The caller's side of a session: what it received, and the RIP answer given once.
class Caller {
 public:
  explicit Caller(CallerLine& line) : line_(line) {}
  // One read of at most what keeps `received` within `limit`, answering the RIP query once it
  // is there. False once the door's side closed.
  bool Pump(size_t limit, int timeoutMs);
  // Reads until `limit` bytes came (true), the door's side closed or timeoutMs passed.
  bool ReceiveUpTo(size_t limit, int timeoutMs);
  // Reads until `marker` is among the bytes (true), or the deadline.
  bool ReceiveUntil(std::string_view marker, int timeoutMs);
  // Reads whatever else comes within timeoutMs.
  void ReceiveFor(int timeoutMs);

  CallerLine& Line() { return line_; }
  const std::string& Received() const { return received_; }
  bool Answered() const { return answered_; }

 private:
  CallerLine& line_;
  std::string received_;
  bool answered_ = false;
};

// Counts the writes of the snapshot file in a node directory, from the moment it is made.
class SnapshotWatch {
 public:
  explicit SnapshotWatch(const ScratchDir& node);
  ~SnapshotWatch();
  SnapshotWatch(const SnapshotWatch&) = delete;
  SnapshotWatch& operator=(const SnapshotWatch&) = delete;
  // How often the snapshot was written and closed so far; -1 when it cannot be watched.
  int Writes();

 private:
  int fd_ = -1;
  int writes_ = 0;
};

// showdisc running in a node directory with its line wired.
class DoorProcess {
 public:
  // With `keyboard`, the sysop's keys come on a pipe as standard input (not for a pipe line,
  // whose standard input is the caller's).
  DoorProcess(const ScratchDir& node, CallerLine& line, std::vector<std::string> moreEnv = {},
              bool keyboard = false);
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  pid_t Pid() const { return child_->pid(); }
  // True once the program has set up its signal handling (so a signal now is one it handles).
  bool WaitUntilHandlingSignals(int timeoutMs);
  // Polls for the end every millisecond for up to boundMs; the exit code, or -1 while it runs.
  int WaitForEnd(int boundMs);
  bool Ended() const { return child_->Exited(); }
  void Signal(int sig) { child_->Signal(sig); }
  // Keys the sysop types (raw terminal bytes), and the keyboard going away.
  void SysopTypes(std::string_view keys);
  void CloseKeyboard() { keys_.Close(); }
  // When the program ended (valid once WaitForEnd saw it).
  std::chrono::steady_clock::time_point EndTime() const { return end_; }

  std::string Snapshot() const { return node_.Read("screen.txt"); }
  std::string Stderr() const { return node_.Read("stderr.txt"); }
  // How often the snapshot file was written and closed.
  int SnapshotWrites() { return watch_.Writes(); }

 private:
  const ScratchDir& node_;
  SnapshotWatch watch_;
  Fd keys_;
  std::unique_ptr<ChildProcess> child_;
  std::chrono::steady_clock::time_point end_;
};

// Milliseconds from `from` to `to`.
double MsBetween(std::chrono::steady_clock::time_point from,
                 std::chrono::steady_clock::time_point to);

// The 25 text rows of a snapshot.
std::vector<std::string> SnapshotRows(const std::string& snapshot);
// How many rows of the snapshot start with `text`.
int RowsStartingWith(const std::string& snapshot, std::string_view text);
// True when a snapshot is complete: 25 text rows, 25 attribute rows and the cursor line.
bool SnapshotComplete(const std::string& snapshot);
// A sanitizer's or the run-time checker's report in the program's error output, or empty.
std::string SanitizerReport(const std::string& errors);
