// A waiting door with a watcher attached, beside the same door with none: processor time and
// wake-ups of both over the same stretch of idle time, and the bytes the watcher gets, whole
// screen first and then at each status line tick. The watcher is this benchmark itself, speaking
// to the door's socket as korvex-watch does. And a waiting door while doors of the same node
// start beside it, each looking whether the node's socket is taken.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_run.h"
#include "bench/benches.h"
#include "pc/codec/watch_protocol.h"
#include "pc/host/watch_place.h"

namespace {

const std::string kPark = "\x1B[21;33f";
// A burst is what one refresh sends; the frames of one tick come together.
constexpr double kBurstGapMs = 50;

struct Door {
  std::unique_ptr<Spawned> program;
  int line = -1;
  std::string node;
  double cpu0 = 0, cpu1 = 0;
  long switches0 = 0, switches1 = 0;
};

// A door of node `nodeNumber` in a node directory of its own; its socket in `watchDir`, by
// default in that directory.
Door StartDoor(int nodeNumber, const std::string& watchDir = "") {
  Door d;
  d.node = MakeNode({});
  auto [mine, theirs] = LinePair();
  d.line = mine;
  d.program = std::make_unique<Spawned>(
      SpawnOptions{"showdisc",
                   {"/N" + std::to_string(nodeNumber)},
                   {"KORVEX_CONSOLE=none", "KORVEX_COM1=fd:3",
                    "KORVEX_WATCH_DIR=" + (watchDir.empty() ? d.node + "/watch" : watchDir)},
                   d.node,
                   -1,
                   {{3, theirs}}});
  close(theirs);
  return d;
}

// Answers the RIP query and reads until the screen is there.
bool AwaitScreen(Door& d) {
  std::string got;
  bool answered = false;
  for (;;) {
    const std::string chunk = ReadSome(d.line, 10000);
    if (chunk.empty()) return false;
    got += chunk;
    if (!answered && got.find("\x1B[!") != std::string::npos)
      answered = write(d.line, "RIPSCRIP015400", 14) == 14;
    if (got.size() >= kPark.size() &&
        got.compare(got.size() - kPark.size(), kPark.size(), kPark) == 0)
      return true;
  }
}

struct Watcher {
  int fd = -1;
  pc::WatchFrameReader frames{"HSEX", 1 << 20};
  size_t firstScreen = 0;                          // bytes of the first frame, header included
  std::vector<std::pair<double, size_t>> screens;  // when, and bytes with the header
};

// Reads what the door sends for up to timeoutMs; each screen frame is noted.
void Serve(Watcher& w, double timeoutMs) {
  const double end = NowMs() + timeoutMs;
  for (double left = timeoutMs; left > 0; left = end - NowMs()) {
    pollfd p{w.fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left) + 1) <= 0) continue;
    char buf[65536];
    const ssize_t n = read(w.fd, buf, sizeof buf);
    if (n <= 0) return;
    w.frames.Feed(std::string_view(buf, static_cast<size_t>(n)));
    pc::WatchFrame type;
    std::string payload;
    while (w.frames.Next(type, payload)) {
      if (type != pc::WatchFrame::kScreen) continue;
      const size_t bytes = payload.size() + pc::kWatchHeaderBytes;
      if (w.firstScreen == 0)
        w.firstScreen = bytes;
      else
        w.screens.push_back({NowMs(), bytes});
    }
  }
}

bool Attach(Watcher& w, const std::string& path) {
  sockaddr_un address{};
  for (int i = 0; i < 1000 && pc::ProbeSocket(path) != pc::SocketAt::kLive; ++i)
    usleep(10000);
  if (!pc::UnixAddress(path, address)) return false;
  w.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(w.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
  std::string attach;
  pc::AppendWatchFrame(attach, pc::WatchFrame::kAttach, "");
  if (write(w.fd, attach.data(), attach.size()) != static_cast<ssize_t>(attach.size()))
    return false;
  Serve(w, 1000);
  return w.firstScreen > 0;
}

}  // namespace

int WatchBench(int seconds, int runs) {
  std::vector<double> cpu[2], wakeups[2], ticks, first;
  for (int run = 0; run < runs; ++run) {
    Door doors[2] = {StartDoor(1), StartDoor(2)};  // [0] nobody watches, [1] watched
    for (Door& d : doors)
      if (!AwaitScreen(d)) {
        std::fprintf(stderr, "a door did not draw its screen\n");
        return 1;
      }
    Watcher w;
    if (!Attach(w, doors[1].node + "/watch/node2.sock")) {
      std::fprintf(stderr, "the watcher could not attach\n");
      return 1;
    }
    Serve(w, 1500);  // both settle into their wait
    w.screens.clear();
    for (Door& d : doors) {
      d.cpu0 = d.program->CpuMs();
      d.switches0 = d.program->VoluntarySwitches();
    }
    const double t0 = NowMs();
    Serve(w, seconds * 1000.0);
    const double elapsed = NowMs() - t0;
    for (int k = 0; k < 2; ++k) {
      Door& d = doors[k];
      d.cpu1 = d.program->CpuMs();
      d.switches1 = d.program->VoluntarySwitches();
      cpu[k].push_back((d.cpu1 - d.cpu0) * 10000.0 / elapsed);
      wakeups[k].push_back((d.switches1 - d.switches0) * 1000.0 / elapsed);
    }
    first.push_back(static_cast<double>(w.firstScreen));
    for (size_t i = 0; i < w.screens.size(); ++i) {
      if (i == 0 || w.screens[i].first - w.screens[i - 1].first > kBurstGapMs)
        ticks.push_back(static_cast<double>(w.screens[i].second));
      else
        ticks.back() += static_cast<double>(w.screens[i].second);
    }
    close(w.fd);
    for (Door& d : doors) {
      if (write(d.line, "x", 1) != 1) return 1;
      d.program->Reap(5000);
      close(d.line);
      RemoveNode(d.node);
    }
  }
  std::printf(
      "a waiting door with one watcher attached, beside one nobody watches (caller on a "
      "socketpair, status line on); %d run%s of %d s; %s\n",
      runs, runs == 1 ? "" : "s", seconds, LoadAverage().c_str());
  const char* names[2] = {"not watched", "watched   "};
  for (int k = 0; k < 2; ++k)
    std::printf("  %s processor %s per 10 s, wake-ups %s a second\n", names[k],
                Show(Summarise(cpu[k]), " ms", 2).c_str(),
                Show(Summarise(wakeups[k]), "", 2).c_str());
  std::printf("  to the watcher: the whole screen %s, then each status line tick %s (%zu ticks)\n",
              Show(Summarise(first), " bytes", 0).c_str(),
              Show(Summarise(ticks), " bytes", 0).c_str(), ticks.size());
  return 0;
}

int NeighboursBench(int doors, int runs) {
  std::vector<double> woken, referenceWoken, took;
  std::string load;
  for (int run = 0; run < runs; ++run) {
    Door waiting = StartDoor(1);
    if (!AwaitScreen(waiting)) {
      std::fprintf(stderr, "the waiting door did not draw its screen\n");
      return 1;
    }
    auto [refMine, refTheirs] = LinePair();
    Spawned reference({"lean_reference", {}, {}, "", -1, {{3, refTheirs}}});
    close(refTheirs);
    if (ReadSome(refMine, 10000).empty()) return 1;
    usleep(1500 * 1000);  // both settle into their wait
    const long s0 = waiting.program->VoluntarySwitches();
    const long r0 = reference.VoluntarySwitches();
    const double t0 = NowMs();
    std::vector<Door> started;
    for (int i = 0; i < doors; ++i) {
      started.push_back(StartDoor(1, waiting.node + "/watch"));
      if (!AwaitScreen(started.back())) {
        std::fprintf(stderr, "a door beside it did not draw its screen\n");
        return 1;
      }
    }
    took.push_back(NowMs() - t0);
    woken.push_back(static_cast<double>(waiting.program->VoluntarySwitches() - s0));
    referenceWoken.push_back(static_cast<double>(reference.VoluntarySwitches() - r0));
    load = LoadAverage();
    for (Door& d : started) {
      if (write(d.line, "x", 1) != 1) return 1;
      d.program->Reap(5000);
      close(d.line);
      RemoveNode(d.node);
    }
    if (write(waiting.line, "x", 1) != 1 || write(refMine, "x", 1) != 1) return 1;
    waiting.program->Reap(5000);
    reference.Reap(5000);
    close(waiting.line);
    close(refMine);
    RemoveNode(waiting.node);
  }
  std::printf(
      "a waiting door of node 1 (nobody watching) while %d doors of node 1 start beside it, one "
      "after another, each to its screen (%s); %d run%s; %s\n",
      doors, Show(Summarise(took), " ms", 0).c_str(), runs, runs == 1 ? "" : "s", load.c_str());
  std::printf("  door      woken %s times\n", Show(Summarise(woken), "", 1).c_str());
  std::printf("  reference woken %s times (waiting beside it)\n",
              Show(Summarise(referenceWoken), "", 1).c_str());
  return 0;
}
