/*
 * Starts showdisc in a node directory and observes the session from three sides: the bytes its
 * caller receives, the snapshot file and the process itself. The node's files have to be written
 * before a DoorProcess is made, because its constructor launches the program. Caller's waits all
 * go through Pump, so the RIP query gets its answer during whichever wait it arrives in. The
 * functions at the end work on text already read from the snapshot and the error output, and keep
 * no state.
 */
#include "tests/fault/door_session.h"

#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/child_process.h"

std::string SetupName(const SessionSetup& setup) {
  return std::string(setup.backend == Backend::kFossil ? "fossil/" : "internal/") +
         std::string(LineName(setup.line));
}

void PrepareNode(const ScratchDir& node, Backend backend) {
  std::string config = "BBSTYPE DOORSYS\r\nBBSNAME The Copper Kettle BBS\r\n";
  if (backend == Backend::kFossil) config += "FOSSIL\r\n";
  node.Write("tavo.cfg", config);
  node.Write("tavo.bbs", "Encarta 97\r\n");
  std::string doorSys = "COM" + std::to_string(kDoorPort) +
                        ":\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nJohn Smith\r\n"
                        "Springfield\r\n555-0100\r\n555-0101\r\nSECRET\r\n100\r\n12\r\n"
                        "12/22/26\r\n3600\r\n60\r\nGR\r\n";
  for (int line = 21; line <= 52; ++line)
    doorSys += "0\r\n";
  node.Write("DOOR.SYS", doorSys);
}

bool Caller::Pump(size_t limit, int timeoutMs) {
  const bool open = line_.Read(received_, limit, timeoutMs);
  // Searching everything received finds a query split over two reads, such as ESC in one and "[!"
  // in the next. The query stays in received_, so answered_ is what prevents a second answer.
  if (!answered_ && received_.find(kRipQuery) != std::string::npos) {
    line_.Send(kNotRip);
    answered_ = true;
  }
  return open;
}

bool Caller::ReceiveUpTo(size_t limit, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (received_.size() < limit && std::chrono::steady_clock::now() < end)
    if (!Pump(limit, 10)) break;
  // The byte count decides, not why the loop stopped: a line that closed after delivering enough
  // is a success, and a limit of 0 succeeds without reading.
  return received_.size() >= limit;
}

bool Caller::ReceiveUntil(std::string_view marker, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (received_.find(marker) == std::string::npos && std::chrono::steady_clock::now() < end)
    if (!Pump(SIZE_MAX, 10)) break;
  return received_.find(marker) != std::string::npos;
}

void Caller::ReceiveFor(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end)
    if (!Pump(SIZE_MAX, 10)) break;
}

SnapshotWatch::SnapshotWatch(const ScratchDir& node) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // The directory is watched because screen.txt need not exist yet. Without IN_NONBLOCK, Writes
  // would hang once the queue is empty.
  if (fd_ >= 0 && inotify_add_watch(fd_, node.Path().c_str(), IN_CLOSE_WRITE) < 0) {
    close(fd_);
    fd_ = -1;
  }
}

SnapshotWatch::~SnapshotWatch() {
  if (fd_ >= 0) close(fd_);
}

// Reading consumes the queued events, so the running total lives in writes_ and repeated calls
// stay cumulative.
int SnapshotWatch::Writes() {
  if (fd_ < 0) return -1;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      if (e->len > 0 && std::strcmp(e->name, "screen.txt") == 0) ++writes_;
      // Records vary in length: "screen.txt" and its zero padding take 16 bytes after the 16-byte
      // header, so the next record starts 32 bytes on.
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  return writes_;
}

// watch_ is declared before child_ and so is set up first; no snapshot write can precede the
// watch. The node must outlive this object, which keeps a reference to it.
DoorProcess::DoorProcess(const ScratchDir& node, CallerLine& line, std::vector<std::string> moreEnv,
                         bool keyboard)
    : node_(node), watch_(node) {
  ChildOptions o;
  o.program = "showdisc";
  o.cwd = node.Path();
  o.env = {"KORVEX_CONSOLE=none", "KORVEX_SCREEN_DUMP=" + node.File("screen.txt"),
           "KORVEX_MACHINE="};
  o.stderrPath = node.File("stderr.txt");
  line.WireDoor(o);
  o.env.insert(o.env.end(), moreEnv.begin(), moreEnv.end());
  // Declared outside the block so the read end is still open when the child starts; passFds holds
  // just its number.
  Fd keysIn;
  if (keyboard && line.Kind() != LineKind::kPipe) {
    PipeLine keys = MakePipeLine();
    keysIn = std::move(keys.machineIn);
    keys_ = std::move(keys.callerOut);
    o.passFds.push_back({0, keysIn.get()});
  }
  child_ = std::make_unique<ChildProcess>(o);
}

void DoorProcess::SysopTypes(std::string_view keys) {
  if (keys_.get() < 0) return;
  (void)!write(keys_.get(), keys.data(), keys.size());
}

bool DoorProcess::WaitUntilHandlingSignals(int timeoutMs) {
  const std::string path = "/proc/" + std::to_string(Pid()) + "/status";
  // Signal n is bit n - 1 of the mask: SIGTERM (15) gives 0x4000 and SIGHUP (1) gives 0x1, so both
  // handlers are in place once 0x4001 is covered.
  const uint64_t wanted = (1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1));
  for (int waited = 0; waited <= timeoutMs; ++waited) {
    std::ifstream status(path);
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("SigCgt:", 0) != 0) continue;
      const uint64_t caught = std::stoull(line.substr(7), nullptr, 16);
      if ((caught & wanted) == wanted) return true;
    }
    if (child_->Wait(0)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

int DoorProcess::WaitForEnd(int boundMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  for (;;) {
    // Checked before the deadline, so a bound of 0 still polls once.
    if (child_->Wait(0)) {
      // Set on the first sighting alone, so later calls don't move the end time.
      if (end_ == std::chrono::steady_clock::time_point{}) end_ = std::chrono::steady_clock::now();
      return child_->ExitCode();
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

double MsBetween(std::chrono::steady_clock::time_point from,
                 std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

std::vector<std::string> SnapshotRows(const std::string& snapshot) {
  std::vector<std::string> rows;
  std::istringstream in(snapshot);
  std::string line;
  // Stopping at 25 keeps the attribute rows and cursor line out of text matches; a short snapshot
  // yields fewer rows.
  while (rows.size() < 25 && std::getline(in, line))
    rows.push_back(line);
  return rows;
}

int RowsStartingWith(const std::string& snapshot, std::string_view text) {
  int n = 0;
  for (const std::string& row : SnapshotRows(snapshot))
    if (row.rfind(text, 0) == 0) ++n;
  return n;
}

bool SnapshotComplete(const std::string& snapshot) {
  std::istringstream in(snapshot);
  std::string line;
  int lines = 0;
  std::string last;
  while (std::getline(in, line)) {
    ++lines;
    last = line;
  }
  return lines == 51 && last.rfind("cursor ", 0) == 0;
}

std::string SanitizerReport(const std::string& errors) {
  for (const char* mark : {"Sanitizer", "runtime error:"}) {
    const size_t at = errors.find(mark);
    // Backs up to the start of the line holding the mark; on the first line rfind gives npos, and
    // npos + 1 wraps to 0.
    if (at != std::string::npos) return errors.substr(errors.rfind('\n', at) + 1, 400);
  }
  return std::string();
}
