// Doors waiting for a key, each beside a waiting reference: processor time and wake-ups over a
// stretch of idle time, then the time from a key to the program's end.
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
  // False only for doors started with local set: their screen doesn't come back over line, so
  // AwaitScreens passes them by. References keep true in both modes.
  bool remote = true;
  double cpu0 = 0, cpu1 = 0;
  long switches0 = 0, switches1 = 0;
};

Waiter StartDoor(const std::string& node, bool local) {
  Waiter w;
  w.remote = !local;
  SpawnOptions o{"showdisc", {}, {"KORVEX_CONSOLE=none"}, node, -1, {}};
  int theirs = -1;
  if (local) {
    int ends[2];
    // Close-on-exec keeps programs started later from inheriting either end.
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
  // The child has its own copy by now; it must stay open until the spawn has handed it over.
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

}  // namespace

int WaitBench(const WaitOptions& opt) {
  RaiseDescriptorLimit();
  std::vector<double> cpu[2], wakeups[2], keys[2], coreShare[2];
  for (int run = 0; run < opt.runs; ++run) {
    const std::string node = MakeNode({opt.local, opt.statusOff});
    std::vector<Waiter> all;
    for (int i = 0; i < opt.doors; ++i) {
      // Door first, then reference: the i % 2 below depends on this order.
      all.push_back(StartDoor(node, opt.local));
      all.push_back(StartReference());
    }
    AwaitScreens(all, NowMs() + 30000);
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
    }
    double total[2] = {0, 0};
    for (size_t i = 0; i < all.size(); ++i) {
      const int k = static_cast<int>(i % 2);  // doors and references alternate
      const Waiter& w = all[i];
      // Scaled to 10 s of waiting: 3 ms used in 30000 ms gives 3 * 10000 / 30000 = 1 ms. Likewise
      // 60 switches in that time are 2 a second.
      cpu[k].push_back((w.cpu1 - w.cpu0) * 10000.0 / elapsed);
      wakeups[k].push_back((w.switches1 - w.switches0) * 1000.0 / elapsed);
      total[k] += w.cpu1 - w.cpu0;
    }
    // One sample a run, summed over all programs of a kind: 150 ms in 30000 ms is 0.5 %.
    for (int k = 0; k < 2; ++k)
      coreShare[k].push_back(total[k] / elapsed * 100.0);
    for (size_t i = 0; i < all.size(); ++i) {
      Waiter& w = all[i];
      const double k0 = NowMs();
      // Programs are ended one after another, so each is timed while the later ones still wait. A
      // failed write or a Reap that reports false adds no sample, which the printed key count
      // shows. The line is closed after Reap, so the key and not a hang-up ends the wait.
      if (write(w.line, "x", 1) != 1) continue;
      if (w.program->Reap(5000)) keys[i % 2].push_back(NowMs() - k0);
      close(w.line);
    }
    RemoveNode(node);
  }
  std::printf("%d door%s waiting (%s%s), each beside a waiting reference; %d run%s of %d s\n",
              opt.doors, opt.doors == 1 ? "" : "s",
              opt.local ? "local run" : "caller on a socketpair",
              opt.statusOff ? ", STATUS OFF" : ", status line on", opt.runs,
              opt.runs == 1 ? "" : "s", opt.seconds);
  const char* names[2] = {"door     ", "reference"};
  for (int k = 0; k < 2; ++k) {
    std::printf("  %s processor %s per 10 s, wake-ups %s a second", names[k],
                Show(Summarise(cpu[k]), " ms", 2).c_str(),
                Show(Summarise(wakeups[k]), "", 2).c_str());
    // With one door the share would only repeat the processor figure.
    if (opt.doors > 1)
      std::printf(", all together %s of a core", Show(Summarise(coreShare[k]), "%", 2).c_str());
    std::printf("\n            key to exit: median %.2f ms, 99th percentile %.2f ms (%zu keys)\n",
                Percentile(keys[k], 0.5), Percentile(keys[k], 0.99), keys[k].size());
  }
  return 0;
}
