/*
 * Builds node directories, starts programs in them with a chosen environment and descriptors, and
 * turns the resulting times and counters into printable figures. A Spawned sets its pidfd up at
 * the start; Reap waits on that and collects the exit code and rusage, which CpuMs then reads. The
 * /proc readers need the process still there, so benches call them before Reap. BinDir is shared
 * state, to be set before the first program named without a slash is started.
 */
#include "bench/bench_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#ifndef KORVEX_BIN_DIR
#define KORVEX_BIN_DIR ""
#endif

extern char** environ;

// Monotonic, so setting the wall clock cannot bend a measurement; only differences between two
// readings mean anything.
double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return "load " + one + " " + five + " " + fifteen;
}

std::string& BinDir() {
  static std::string dir = KORVEX_BIN_DIR;
  return dir;
}

std::string MakeNode(const NodeOptions& options) {
  char pattern[] = "/tmp/discora-bench.XXXXXX";
  // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
  std::string dir = mkdtemp(pattern);
  std::ofstream cfg(dir + "/tavo.cfg");
  cfg << (options.local ? "BBSTYPE LOCAL\r\n" : "BBSTYPE DOORSYS\r\n")
      << "BBSNAME The Copper Kettle BBS\r\n";
  if (options.statusOff) cfg << "STATUS OFF\r\n";
  std::ofstream(dir + "/tavo.bbs") << "Encarta 97\r\n";
  std::ofstream door(dir + "/DOOR.SYS");
  const char* lines[] = {"COM1:",       "38400",    "8",        "1",      "38400",
                         "Y",           "Y",        "Y",        "Y",      "JOHN SMITH",
                         "Springfield", "555-0100", "555-0101", "SECRET", "100",
                         "12",          "12/22/26", "3600",     "60",     "GR"};
  for (const char* l : lines)
    door << l << "\r\n";
  for (int i = 21; i <= 52; ++i)
    door << "0\r\n";
  return dir;
}

void RemoveNode(const std::string& dir) {
  std::filesystem::remove_all(dir);
}

namespace {

int PidFdOpen(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// Moves a descriptor above the low ones, close-on-exec.
int High(int fd) {
  // F_DUPFD_CLOEXEC takes the lowest free number from 16 up. The copy that dup2 makes in the
  // child, say 16 onto 3, lacks the close-on-exec flag and so survives the exec.
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 16);
  close(fd);
  return moved;
}

}  // namespace

Spawned::Spawned(const SpawnOptions& o) {
  const std::string path =
      o.program.find('/') != std::string::npos ? o.program : BinDir() + "/" + o.program;
  std::vector<std::string> argStore{path};
  argStore.insert(argStore.end(), o.args.begin(), o.args.end());
  std::vector<char*> argv;
  // Pointers are taken only once argStore is complete, since growing it would move the strings
  // they point into.
  for (std::string& a : argStore)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStore;
  for (char** e = environ; *e != nullptr; ++e)
    envStore.emplace_back(*e);
  for (const std::string& add : o.env) {
    // The key keeps its '=', so KORVEX_COM1=fd:3 replaces an inherited KORVEX_COM1= but leaves a
    // name such as KORVEX_COM10 alone.
    const std::string key = add.substr(0, add.find('=') + 1);
    std::erase_if(envStore, [&key](const std::string& e) { return e.rfind(key, 0) == 0; });
    envStore.push_back(add);
  }
  std::vector<char*> envp;
  for (std::string& e : envStore)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The directory changes before the exec, so a relative program path would be looked up from cwd.
  if (!o.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, o.cwd.c_str());
  if (o.stdinFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, o.stdinFd, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Actions run in the order added: 0 to 2 are already replaced here, so a descriptor to pass on
  // must have a higher number in this process.
  for (auto [childFd, parentFd] : o.passFds)
    posix_spawn_file_actions_adddup2(&actions, parentFd, childFd);
  // Its own process group, so that a terminal's signals stay with the benchmark.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  if (posix_spawn(&pid_, path.c_str(), &actions, &attr, argv.data(), envp.data()) != 0) {
    std::fprintf(stderr, "cannot start %s\n", path.c_str());
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The child has not been waited for yet, so its pid cannot have gone to another process, even if
  // it has already ended.
  pidfd_ = PidFdOpen(pid_);
  if (pidfd_ >= 0) pidfd_ = High(pidfd_);
}

Spawned::~Spawned() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    Reap(5000);
  }
  if (pidfd_ >= 0) close(pidfd_);
}

Spawned::Spawned(Spawned&& other) noexcept
    : pid_(other.pid_),
      pidfd_(other.pidfd_),
      reaped_(other.reaped_),
      code_(other.code_),
      usage_(other.usage_) {
  // With both at -1 the moved-from object's destructor neither kills the child nor closes the
  // descriptor.
  other.pid_ = -1;
  other.pidfd_ = -1;
}

// wait4 has no timeout, so poll on the pidfd does the timed waiting. A timeout of 0 just asks
// whether the program has ended, and calling again after success returns true at once.
bool Spawned::Reap(int timeoutMs) {
  if (reaped_) return true;
  pollfd p{pidfd_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  int status = 0;
  if (wait4(pid_, &status, 0, &usage_) != pid_) return false;
  reaped_ = true;
  // A death by signal is told as shells do: SIGKILL, 9, gives 137.
  code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

double Spawned::CpuMs() const {
  // After the reaping the pid's clock is gone and the rusage takes over: user 8000 and system 4500
  // microseconds make 12.5 ms.
  if (reaped_) {
    return (usage_.ru_utime.tv_sec + usage_.ru_stime.tv_sec) * 1000.0 +
           (usage_.ru_utime.tv_usec + usage_.ru_stime.tv_usec) / 1000.0;
  }
  clockid_t clock;
  timespec ts{};
  if (clock_getcpuclockid(pid_, &clock) != 0 || clock_gettime(clock, &ts) != 0) return -1;
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

namespace {

long StatusField(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  // The name must start the line, so voluntary_ctxt_switches: does not match the nonvoluntary
  // line. atol skips the blanks and stops before the unit; -1 means no such line.
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, name.size(), name) == 0) return std::atol(line.c_str() + name.size());
  return -1;
}

}  // namespace

long Spawned::PeakRssKb() const {
  return StatusField(pid_, "VmHWM:");
}

long Spawned::PssKb() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/smaps_rollup");
  // The colon keeps Pss: apart from longer names such as Pss_Anon:.
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, 4, "Pss:") == 0) return std::atol(line.c_str() + 4);
  return -1;
}

long Spawned::VoluntarySwitches() const {
  return StatusField(pid_, "voluntary_ctxt_switches:");
}

std::pair<int, int> LinePair() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    std::perror("socketpair");
    std::exit(1);
  }
  return {High(ends[0]), High(ends[1])};
}

std::string ReadSome(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  // A timeout, a closed line and a read error all come back as the same empty string, so callers
  // simply stop on it.
  if (poll(&p, 1, timeoutMs) <= 0) return std::string();
  char buf[16384];
  const ssize_t n = read(fd, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // Nearest rank, rounded by the added half: ten values at p 0.9 give 8.1 + 0.5, cut to index 8,
  // the ninth smallest. The min keeps a p above 1 on the last value.
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

Summary Summarise(std::vector<double> v) {
  Summary s;
  s.count = v.size();
  // No values leaves the summary all zeros, so a caller dividing by a median must have had runs.
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.low = v.front();
  s.high = v.back();
  const size_t n = v.size();
  // An even count averages the middle two: 1, 2, 3, 10 gives 2.5.
  s.median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return s;
}

std::string Show(const Summary& s, const char* unit, int decimals) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.*f%s (%.*f-%.*f)", decimals, s.median, unit, decimals, s.low,
                decimals, s.high);
  return buf;
}
