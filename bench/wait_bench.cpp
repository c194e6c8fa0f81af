// Doors waiting for a key, each beside a waiting reference: processor time, wake-ups and memory
// (PSS) over a stretch of idle time, then the time from a key to the program's end; and the
// same for 1, 50, 200 and 1000 doors at once, as one table.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_run.h"
#include "bench/benches.h"

namespace {

// Cursor move to row 21, column 33, the last thing DrawReturnFooter does for the door, so a stream
// that ends in it holds a whole screen.
const std::string kPark = "\x1B[21;33f";

struct Waiter {
  std::unique_ptr<Spawned> program;
  int line = -1;  // our end of its line, or its keyboard pipe
  std::string received;
  bool remote = true;
  double cpu0 = 0, cpu1 = 0;
  long switches0 = 0, switches1 = 0;
  long pssKb = 0;
};

Waiter StartDoor(const std::string& node, bool local) {
  Waiter w;
  w.remote = !local;
  // The watch sockets in the node, not in the sysop's own watch directory.
  SpawnOptions o{"showdisc", {}, {"KORVEX_CONSOLE=none", "KORVEX_WATCH_DIR=" + node + "/watch"},
                 node,       -1, {}};
  int theirs = -1;
  if (local) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) std::exit(1);
    o.stdinFd = theirs = ends[0];
    w.line = ends[1];
    if (write(w.line, "\r", 1) != 1) std::exit(1);  // the logon's name: the sysop's
  } else {
    auto [mine, other] = LinePair();
    w.line = mine;
    theirs = other;
    o.env.push_back("KORVEX_COM1=fd:3");
    o.passFds = {{3, theirs}};
  }
  w.program = std::make_unique<Spawned>(o);
  close(theirs);
  return w;
}

Waiter StartReference() {
  Waiter w;
  auto [mine, theirs] = LinePair();
  w.line = mine;
  w.program =
      std::make_unique<Spawned>(SpawnOptions{"lean_reference", {}, {}, "", -1, {{3, theirs}}});
  close(theirs);
  return w;
}

// Looks at the tail only. The size test comes first because the subtraction is unsigned: 3 bytes
// received less the 8 of kPark would wrap round.
bool Drawn(const Waiter& w) {
  return w.received.size() >= kPark.size() &&
         w.received.compare(w.received.size() - kPark.size(), kPark.size(), kPark) == 0;
}

// Reads the callers' lines, answering the RIP query, until every screen is there.
void AwaitScreens(std::vector<Waiter>& all, double deadline) {
  // Each pass polls just the lines still undrawn, for at most 100 ms, so the deadline is tested
  // even when nobody sends. Running out of time returns as quietly as success.
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<Waiter*> who;
    for (Waiter& w : all)
      if (w.remote && !Drawn(w)) {
        fds.push_back({w.line, POLLIN, 0});
        // Runs parallel to fds, so who[i] owns fds[i]; the pointers hold because the vector isn't
        // resized here.
        who.push_back(&w);
      }
    if (fds.empty() || NowMs() > deadline) return;
    poll(fds.data(), fds.size(), 100);
    for (size_t i = 0; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      char buf[8192];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) continue;
      // Searching everything received, before and after the append, finds a query split over two
      // reads and answers it just once.
      const bool asked = who[i]->received.find("\x1B[!") != std::string::npos;
      who[i]->received.append(buf, static_cast<size_t>(n));
      if (!asked && who[i]->received.find("\x1B[!") != std::string::npos &&
          write(fds[i].fd, "RIPSCRIP015400", 14) != 14)
        std::exit(1);
    }
  }
}

void RaiseDescriptorLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
  }
}

// What one stretch of waiting gave, for doors [0] and references [1].
struct WaitFigures {
  std::vector<double> cpu[2];        // ms per 10 s, one value a program
  std::vector<double> wakeups[2];    // in 10 s, one value a program
  std::vector<double> keys[2];       // ms from the key to the end
  std::vector<double> pss[2];        // kB
  std::vector<double> coreShare[2];  // % of one core, all of one kind together, one a run
  std::string load;                  // at the end of the last stretch
};

void MeasureRun(const WaitOptions& opt, WaitFigures& f) {
  const std::string node = MakeNode({opt.local, opt.statusOff});
  std::vector<Waiter> all;
  for (int i = 0; i < opt.doors; ++i) {
    all.push_back(StartDoor(node, opt.local));
    all.push_back(StartReference());
  }
  AwaitScreens(all, NowMs() + 30000 + 30.0 * opt.doors);
  // The local screen has no caller to say it is drawn; and every program settles into its wait.
  usleep((opt.local ? 3000 : 1500) * 1000);
  for (Waiter& w : all) {
    w.cpu0 = w.program->CpuMs();
    w.switches0 = w.program->VoluntarySwitches();
  }
  const double t0 = NowMs();
  usleep(static_cast<useconds_t>(opt.seconds) * 1000 * 1000);
  const double elapsed = NowMs() - t0;
  for (Waiter& w : all) {
    w.cpu1 = w.program->CpuMs();
    w.switches1 = w.program->VoluntarySwitches();
    w.pssKb = w.program->PssKb();
  }
  f.load = LoadAverage();
  double total[2] = {0, 0};
  for (size_t i = 0; i < all.size(); ++i) {
    const int k = static_cast<int>(i % 2);  // doors and references alternate
    const Waiter& w = all[i];
    f.cpu[k].push_back((w.cpu1 - w.cpu0) * 10000.0 / elapsed);
    f.wakeups[k].push_back((w.switches1 - w.switches0) * 10000.0 / elapsed);
    f.pss[k].push_back(static_cast<double>(w.pssKb));
    total[k] += w.cpu1 - w.cpu0;
  }
  for (int k = 0; k < 2; ++k)
    f.coreShare[k].push_back(total[k] / elapsed * 100.0);
  for (size_t i = 0; i < all.size(); ++i) {
    Waiter& w = all[i];
    const double k0 = NowMs();
    if (write(w.line, "x", 1) != 1) continue;
    if (w.program->Reap(5000)) f.keys[i % 2].push_back(NowMs() - k0);
    close(w.line);
  }
  RemoveNode(node);
}

WaitFigures Measure(const WaitOptions& opt) {
  RaiseDescriptorLimit();
  WaitFigures f;
  for (int run = 0; run < opt.runs; ++run)
    MeasureRun(opt, f);
  return f;
}

}  // namespace

int WaitBench(const WaitOptions& opt) {
  const WaitFigures f = Measure(opt);
  std::printf("%d door%s waiting (%s%s), each beside a waiting reference; %d run%s of %d s; %s\n",
              opt.doors, opt.doors == 1 ? "" : "s",
              opt.local ? "local run" : "caller on a socketpair, nobody watching",
              opt.statusOff ? ", STATUS OFF" : ", status line on", opt.runs,
              opt.runs == 1 ? "" : "s", opt.seconds, f.load.c_str());
  const char* names[2] = {"door     ", "reference"};
  for (int k = 0; k < 2; ++k) {
    std::printf("  %s processor %s per 10 s, wake-ups in 10 s %s", names[k],
                Show(Summarise(f.cpu[k]), " ms", 2).c_str(),
                Show(Summarise(f.wakeups[k]), "", 1).c_str());
    if (opt.doors > 1)
      std::printf(", all together %s of a core", Show(Summarise(f.coreShare[k]), "%", 2).c_str());
    std::printf(
        "\n            memory (PSS) %s; key to exit: median %.2f ms, 99th percentile "
        "%.2f ms (%zu keys)\n",
        Show(Summarise(f.pss[k]), " kB", 0).c_str(), Percentile(f.keys[k], 0.5),
        Percentile(f.keys[k], 0.99), f.keys[k].size());
  }
  return 0;
}

int ScaleBench(int seconds) {
  std::printf(
      "doors waiting at once, each beside a waiting reference (caller on a socketpair, status line "
      "on, nobody watching); one run of %d s each; figures per program, door / reference\n",
      seconds);
  std::printf("  %5s | %-17s | %-15s | %-25s | %-13s | %s\n", "doors", "processor per 10 s",
              "wake-ups in 10 s", "key to exit p50, p99 (ms)", "PSS (kB)", "load");
  for (int doors : {1, 50, 200, 1000}) {
    const WaitFigures f = Measure(WaitOptions{doors, seconds, 1, false, false});
    const Summary cpu[2] = {Summarise(f.cpu[0]), Summarise(f.cpu[1])};
    const Summary wake[2] = {Summarise(f.wakeups[0]), Summarise(f.wakeups[1])};
    const Summary pss[2] = {Summarise(f.pss[0]), Summarise(f.pss[1])};
    std::printf(
        "  %5d | %6.2f / %4.2f ms | %5.1f / %5.1f   | %5.2f, %5.2f / %5.2f, %5.2f | %5.0f / %5.0f "
        "| %s\n",
        doors, cpu[0].median, cpu[1].median, wake[0].median, wake[1].median,
        Percentile(f.keys[0], 0.5), Percentile(f.keys[0], 0.99), Percentile(f.keys[1], 0.5),
        Percentile(f.keys[1], 0.99), pss[0].median, pss[1].median, f.load.c_str());
    std::fflush(stdout);
  }
  return 0;
}
