// door_bench: measures showdisc the way a multi-node board runs it.
//
//   door_bench wait   [--doors N] [--seconds S] [--local]
//       N doors waiting for a key (a caller on a socketpair each, or a local run with the
//       keyboard on a pipe): processor time per door over S seconds, wake-ups per second, then
//       the time from a key arriving to the door's exit (median and 99th percentile).
//   door_bench screen [--runs N]
//       exec-to-screen: from starting the door until the last byte of the screen reached the
//       caller (a terminal that answers the RIP query at once; the probe's own waits are taken
//       out), beside a minimal C program that writes the same bytes and waits for a key.
//   door_bench memory
//       peak resident memory of one waiting door.
//   door_bench writes
//       the write system calls one screen costs (the door under strace).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

const std::string kPark = "\x1B[21;33f";  // the door's last screen bytes: the parked cursor

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

double CpuMs(pid_t pid) {
  clockid_t clock;
  timespec ts{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0) return -1;
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

long StatusField(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const size_t n = strlen(name);
  while (std::getline(in, line))
    if (line.compare(0, n, name) == 0) return std::atol(line.c_str() + n + 1);
  return -1;
}

int PidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// A node directory: tavo.cfg, tavo.bbs and a DOOR.SYS for a remote caller on COM1.
std::string MakeNode(bool local) {
  char pattern[] = "/tmp/discora-bench.XXXXXX";
  std::string dir = mkdtemp(pattern);
  std::ofstream(dir + "/tavo.cfg") << (local ? "BBSTYPE LOCAL\r\n" : "BBSTYPE DOORSYS\r\n")
                                   << "BBSNAME The Copper Kettle BBS\r\n";
  std::ofstream(dir + "/tavo.bbs") << "Encarta 97\r\n";
  std::ofstream door(dir + "/DOOR.SYS");
  const char* lines[] = {"COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "JOHN SMITH",
                         "Springfield", "555-0100", "555-0101", "SECRET", "100", "12",
                         "12/22/26", "3600", "60", "GR"};
  for (const char* l : lines) door << l << "\r\n";
  for (int i = 21; i <= 52; ++i) door << "0\r\n";
  return dir;
}

struct Door {
  std::unique_ptr<ChildProcess> child;
  int caller = -1;   // our end of the line (remote), or the keyboard pipe (local)
  int pidfd = -1;
  std::string received;
};

Door StartDoor(const std::string& dir, bool local) {
  Door d;
  ChildOptions o;
  o.program = "showdisc";
  o.cwd = dir;
  o.env = {"KORVEX_CONSOLE=none"};
  int ends[2];
  if (local) {
    if (pipe(ends) != 0) std::exit(1);
    o.passFds = {{0, ends[0]}};
    d.caller = ends[1];
    if (write(d.caller, "\r", 1) != 1) std::exit(1);  // the logon's name: the sysop's
  } else {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) std::exit(1);
    o.passFds = {{3, ends[1]}};
    o.env.push_back("KORVEX_COM1=fd:3");
    d.caller = ends[0];
  }
  d.child = std::make_unique<ChildProcess>(o);
  close(local ? ends[0] : ends[1]);
  d.pidfd = PidFd(d.child->pid());
  return d;
}

// Reads what the callers received until every screen is complete (or the deadline passes).
void AwaitScreens(std::vector<Door>& doors, double deadlineMs) {
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<Door*> who;
    for (Door& d : doors)
      if (d.received.size() < kPark.size() ||
          d.received.compare(d.received.size() - kPark.size(), kPark.size(), kPark) != 0) {
        fds.push_back({d.caller, POLLIN, 0});
        who.push_back(&d);
      }
    if (fds.empty() || NowMs() > deadlineMs) return;
    poll(fds.data(), fds.size(), 100);
    for (size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents & POLLIN) {
        char buf[8192];
        const ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n > 0) who[i]->received.append(buf, n);
      }
  }
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

int Wait(int doorsCount, int seconds, bool local) {
  const std::string dir = MakeNode(local);
  std::vector<Door> doors;
  for (int i = 0; i < doorsCount; ++i) doors.push_back(StartDoor(dir, local));
  if (local)
    usleep(2000 * 1000);  // the local screen has no caller to tell us it is drawn
  else
    AwaitScreens(doors, NowMs() + 30000);
  usleep(1000 * 1000);  // let every door settle into its wait

  std::vector<double> cpu0, cpu1;
  std::vector<long> ctx0, ctx1;
  for (Door& d : doors) {
    cpu0.push_back(CpuMs(d.child->pid()));
    ctx0.push_back(StatusField(d.child->pid(), "voluntary_ctxt_switches:") +
                   StatusField(d.child->pid(), "nonvoluntary_ctxt_switches:"));
  }
  const double t0 = NowMs();
  usleep(seconds * 1000 * 1000);
  const double elapsed = NowMs() - t0;
  for (Door& d : doors) {
    cpu1.push_back(CpuMs(d.child->pid()));
    ctx1.push_back(StatusField(d.child->pid(), "voluntary_ctxt_switches:") +
                   StatusField(d.child->pid(), "nonvoluntary_ctxt_switches:"));
  }

  std::vector<double> perDoor, wakeups, latency;
  double total = 0;
  for (size_t i = 0; i < doors.size(); ++i) {
    const double used = cpu1[i] - cpu0[i];
    perDoor.push_back(used / elapsed * 100.0);
    total += used;
    wakeups.push_back((ctx1[i] - ctx0[i]) * 1000.0 / elapsed);
  }

  for (Door& d : doors) {
    const double k0 = NowMs();
    if (write(d.caller, "x", 1) != 1) continue;
    pollfd p{d.pidfd, POLLIN, 0};
    poll(&p, 1, 5000);
    latency.push_back(NowMs() - k0);
    d.child->Wait(5000);
  }

  std::printf("%s, %d door%s waiting for %d s\n", local ? "local run" : "caller on a socketpair",
              doorsCount, doorsCount == 1 ? "" : "s", seconds);
  std::printf("  processor per door: median %.4f%% of a core (%.2f ms per 10 s), max %.4f%%\n",
              Percentile(perDoor, 0.5), Percentile(perDoor, 0.5) * 100, Percentile(perDoor, 1));
  std::printf("  all doors together: %.3f%% of one core\n", total / elapsed * 100.0);
  std::printf("  wake-ups per door: median %.1f per second\n", Percentile(wakeups, 0.5));
  std::printf("  key to exit: median %.2f ms, 99th percentile %.2f ms\n", Percentile(latency, 0.5),
              Percentile(latency, 0.99));
  std::filesystem::remove_all(dir);
  return 0;
}

// The caller's side of one remote run that answers the RIP query at once. Returns the times (ms
// after exec) of the screen's last byte and the probe's length.
struct ScreenRun {
  double toScreen = 0, probe = 0;
  std::string bytes;
};

ScreenRun OneScreen(const std::string& dir) {
  ScreenRun run;
  const double start = NowMs();
  Door d = StartDoor(dir, false);
  double query = 0, answered = 0;
  for (;;) {
    pollfd p{d.caller, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    char buf[8192];
    const ssize_t n = read(d.caller, buf, sizeof buf);
    if (n <= 0) break;
    d.received.append(buf, n);
    if (query == 0 && d.received.find("\x1B[!") != std::string::npos) {
      query = NowMs();
      if (write(d.caller, "RIPSCRIP015400", 14) != 14) break;
    }
    // The probe ends with a line end after the query.
    if (query != 0 && answered == 0) {
      const size_t q = d.received.find("\x1B[!");
      if (d.received.find("\r\n", q) != std::string::npos) answered = NowMs();
    }
    if (d.received.size() >= kPark.size() &&
        d.received.compare(d.received.size() - kPark.size(), kPark.size(), kPark) == 0)
      break;
  }
  run.toScreen = NowMs() - start;
  run.probe = answered - query;
  const size_t q = d.received.find("\x1B[!");
  run.bytes = d.received.substr(d.received.find("\r\n", q) + 2);
  if (write(d.caller, "x", 1) != 1) std::exit(1);
  d.child->Wait(5000);
  return run;
}

double OneMinimal(const std::string& screenFile) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) std::exit(1);
  const double start = NowMs();
  ChildOptions o;
  o.program = "minimal_door";
  o.args = {screenFile, "3", "3"};
  o.passFds = {{3, ends[1]}};
  ChildProcess child(o);
  close(ends[1]);
  std::string got;
  const size_t want = std::filesystem::file_size(screenFile);
  while (got.size() < want) {
    char buf[8192];
    const ssize_t n = read(ends[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, n);
  }
  const double t = NowMs() - start;
  if (write(ends[0], "x", 1) != 1) std::exit(1);
  child.Wait(5000);
  close(ends[0]);
  return t;
}

int Screen(int runs) {
  const std::string dir = MakeNode(false);
  // One run first for the screen's bytes, which the minimal program then writes.
  const std::string screenFile = dir + "/screen.bin";
  std::ofstream(screenFile, std::ios::binary) << OneScreen(dir).bytes;
  std::vector<double> door, minimal, probe;
  // Taken in turns, so that whatever else the machine is doing weighs on both alike.
  for (int i = 0; i < runs; ++i) {
    const ScreenRun r = OneScreen(dir);
    door.push_back(r.toScreen - r.probe);
    probe.push_back(r.probe);
    minimal.push_back(OneMinimal(screenFile));
  }
  std::printf("exec-to-screen over %d runs (%ju screen bytes)\n", runs,
              static_cast<uintmax_t>(std::filesystem::file_size(screenFile)));
  std::printf("  showdisc, without the RIP probe: median %.2f ms (the probe itself: %.1f ms)\n",
              Percentile(door, 0.5), Percentile(probe, 0.5));
  std::printf("  minimal C program:               median %.2f ms\n", Percentile(minimal, 0.5));
  std::printf("  ratio: %.2f\n", Percentile(door, 0.5) / Percentile(minimal, 0.5));
  std::filesystem::remove_all(dir);
  return 0;
}

int Memory() {
  const std::string dir = MakeNode(false);
  std::vector<Door> doors;
  doors.push_back(StartDoor(dir, false));
  AwaitScreens(doors, NowMs() + 10000);
  usleep(500 * 1000);
  const long hwm = StatusField(doors[0].child->pid(), "VmHWM:");
  std::printf("peak resident memory of one waiting door: %ld kB (%.2f MB)\n", hwm, hwm / 1024.0);
  if (write(doors[0].caller, "x", 1) != 1) return 1;
  doors[0].child->Wait(5000);
  std::filesystem::remove_all(dir);
  return 0;
}

// The write system calls one screen costs: the door under strace, the caller on a socketpair
// answering the RIP query at once; every write to the line after the probe is the screen's.
int Writes() {
  const std::string dir = MakeNode(false);
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 1;
  ChildOptions o;
  o.program = "/usr/bin/strace";
  o.args = {"-f", "-e", "trace=write", "-o", dir + "/trace.txt", BinPath("showdisc")};
  o.cwd = dir;
  o.env = {"KORVEX_CONSOLE=none", "KORVEX_COM1=fd:3"};
  o.passFds = {{3, ends[1]}};
  ChildProcess child(o);
  close(ends[1]);
  std::string got;
  bool answered = false;
  for (;;) {
    pollfd p{ends[0], POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    char buf[8192];
    const ssize_t n = read(ends[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, n);
    if (!answered && got.find("\x1B[!") != std::string::npos) {
      answered = write(ends[0], "RIPSCRIP015400", 14) == 14;
    }
    if (got.size() >= kPark.size() && got.compare(got.size() - kPark.size(), kPark.size(), kPark) == 0)
      break;
  }
  if (write(ends[0], "x", 1) != 1) return 1;
  child.Wait(10000);
  close(ends[0]);
  std::ifstream trace(dir + "/trace.txt");
  std::string line;
  int afterProbe = 0, all = 0;
  bool probeSeen = false;
  while (std::getline(trace, line)) {
    if (line.find("write(3,") == std::string::npos) continue;
    ++all;
    if (probeSeen) ++afterProbe;
    if (line.find("\\33[!") != std::string::npos) probeSeen = true;
  }
  std::printf("writes to the caller's line: %d in all, %d for the screen after the RIP probe\n", all,
              afterProbe);
  std::filesystem::remove_all(dir);
  return 0;
}

int Option(int argc, char** argv, const char* name, int fallback) {
  for (int i = 2; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
  return fallback;
}

bool Flag(int argc, char** argv, const char* name) {
  for (int i = 2; i < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "wait")
    return Wait(Option(argc, argv, "--doors", 1), Option(argc, argv, "--seconds", 10),
                Flag(argc, argv, "--local"));
  if (what == "screen") return Screen(Option(argc, argv, "--runs", 20));
  if (what == "memory") return Memory();
  if (what == "writes") return Writes();
  std::fprintf(stderr, "usage: door_bench wait|screen|memory|writes [options]\n");
  return 2;
}
