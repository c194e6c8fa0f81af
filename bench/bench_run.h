// What the benchmarks share: a node directory for the door, programs started the lean way (no
// fork of this process, no descriptors to close: every descriptor here is close-on-exec, and
// only the caller's line is handed down), the child's own account of its processor time and
// memory at its end, and median-and-range summaries.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

double NowMs();

// "load 1.20 0.95 0.80": the machine's load averages over 1, 5 and 15 minutes, as the bench saw
// them; every figure is printed with it, since the machine may be shared.
std::string LoadAverage();

// Where the programs are: KORVEX_BIN_DIR, or the directory given with --bin.
std::string& BinDir();

struct NodeOptions {
  bool local = false;      // BBSTYPE LOCAL, the sysop logs on at the keyboard
  bool statusOff = false;  // STATUS OFF
};
// A node directory with tavo.cfg, tavo.bbs and a DOOR.SYS for a caller on COM1. Removed with
// RemoveNode.
std::string MakeNode(const NodeOptions& options);
void RemoveNode(const std::string& dir);

struct SpawnOptions {
  std::string program;                       // a name in BinDir(), or a path
  std::vector<std::string> args;             // after the program name
  std::vector<std::string> env;              // "NAME=value" added to this environment
  std::string cwd;                           // empty: this directory
  int stdinFd = -1;                          // -1: /dev/null
  std::vector<std::pair<int, int>> passFds;  // {descriptor in the child, descriptor here}
};

// A program started with posix_spawn. The destructor kills and reaps it if it still runs.
class Spawned {
 public:
  explicit Spawned(const SpawnOptions& options);
  ~Spawned();
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;
  Spawned(Spawned&& other) noexcept;

  pid_t pid() const { return pid_; }
  // A descriptor that becomes readable when the program ends.
  int pidfd() const { return pidfd_; }
  // Waits up to timeoutMs for the end; true when it ended. Usage() is then the child's own.
  bool Reap(int timeoutMs);
  const rusage& Usage() const { return usage_; }
  int ExitCode() const { return code_; }
  double CpuMs() const;  // processor time used so far (while it runs) or in all (after)
  // While it runs. (The rusage of a child started with posix_spawn counts the memory of the
  // benchmark it shared until its exec, so the peak is read from /proc instead.)
  long PeakRssKb() const;
  // Its proportional share of resident memory (Pss, /proc/PID/smaps_rollup): pages shared
  // with other programs count in part, so the sum over many copies is what they take.
  long PssKb() const;
  long VoluntarySwitches() const;  // times it went to sleep and was woken

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool reaped_ = false;
  int code_ = -1;
  rusage usage_{};
};

// A socketpair whose ends are close-on-exec and above the low descriptors, so that handing one
// down as descriptor 3 never lands on itself.
std::pair<int, int> LinePair();

// Reads what is there on fd within timeoutMs; empty on a timeout or the end.
std::string ReadSome(int fd, int timeoutMs);

struct Summary {
  double median = 0, low = 0, high = 0;
  size_t count = 0;
};
Summary Summarise(std::vector<double> values);
double Percentile(std::vector<double> values, double p);
// "1.23 ms (1.10-1.40)" with the unit given.
std::string Show(const Summary& s, const char* unit, int decimals = 2);
