// One whole call, door and reference in turns: the caller answers the RIP query at once, takes
// the screen and presses a key.
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "bench/bench_run.h"
#include "bench/benches.h"

namespace {

const std::string kQuery = "\x1B[!";
const std::string kPark = "\x1B[21;33f";  // the screen's last bytes: the parked cursor
// The caller reads the screen before pressing the key. The door takes a byte that follows the
// RIP answer within 100 ms as the rest of that answer, not as a key, so the pause must be longer.
// What a program spends waiting meanwhile is the idle cost (`wait`), not the call's: it is taken
// out of the processor time per call, which is then that of a call whose key comes at once.
constexpr useconds_t kReadingUs = 200 * 1000;

// The pause, and the processor time the program spent in it.
double PauseForReading(const Spawned& program) {
  const double before = program.CpuMs();
  usleep(kReadingUs);
  return program.CpuMs() - before;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

struct Call {
  bool ok = false;
  double own = 0;    // the program's own time to its screen, ms
  double start = 0;  // the door's part of it from exec to its first byte
  double draw = 0;   // and from the end of its RIP probe to the screen's last byte
  double probe = 0;  // the door's RIP probe, left out of `own`
  double keyToExit = 0;
  double cpuMs = 0;
  double readingCpuMs = 0;  // spent while the caller read the screen, left out of cpuMs
  long peakRssKb = 0;
  std::string screen;  // what came after the probe
};

// After the door's first bytes come the RIP query; after the caller's answer the probe's line end
// and then the screen. The door's own time is exec to first byte plus probe end to screen.
Call DoorCall(const std::string& node) {
  Call c;
  auto [mine, theirs] = LinePair();
  const double start = NowMs();
  Spawned door(
      {"showdisc", {}, {"KORVEX_CONSOLE=none", "KORVEX_COM1=fd:3"}, node, -1, {{3, theirs}}});
  close(theirs);
  std::string got;
  double first = 0, query = 0, probeEnd = 0, screen = 0;
  size_t screenAt = std::string::npos;
  while (screen == 0) {
    const std::string chunk = ReadSome(mine, 10000);
    if (chunk.empty()) break;
    const double t = NowMs();
    if (first == 0) first = t;
    got += chunk;
    const size_t q = got.find(kQuery);
    if (query == 0 && q != std::string::npos) {
      query = t;
      if (write(mine, "RIPSCRIP015400", 14) != 14) break;
    }
    if (query != 0 && probeEnd == 0 && got.find("\r\n", q) != std::string::npos) {
      probeEnd = t;
      screenAt = got.find("\r\n", q) + 2;
    }
    if (probeEnd != 0 && EndsWith(got, kPark)) screen = t;
  }
  if (screen != 0) {
    c.start = first - start;
    c.draw = screen - probeEnd;
    c.own = c.start + c.draw;
    c.probe = probeEnd - query;
    c.screen = got.substr(screenAt);
    c.peakRssKb = door.PeakRssKb();
    const double waiting = c.readingCpuMs = PauseForReading(door);
    const double key = NowMs();
    c.ok = write(mine, "x", 1) == 1 && door.Reap(5000);
    c.keyToExit = NowMs() - key;
    c.cpuMs = door.CpuMs() - waiting;
  }
  close(mine);
  return c;
}

Call ReferenceCall(const std::string& expected) {
  Call c;
  auto [mine, theirs] = LinePair();
  const double start = NowMs();
  Spawned reference({"lean_reference", {}, {}, "", -1, {{3, theirs}}});
  close(theirs);
  std::string got;
  while (got.size() < expected.size()) {
    const std::string chunk = ReadSome(mine, 10000);
    if (chunk.empty()) break;
    got += chunk;
  }
  c.own = NowMs() - start;
  c.screen = got;
  c.peakRssKb = reference.PeakRssKb();
  const double waiting = c.readingCpuMs = PauseForReading(reference);
  const double key = NowMs();
  c.ok = got == expected && write(mine, "x", 1) == 1 && reference.Reap(5000);
  c.keyToExit = NowMs() - key;
  c.cpuMs = reference.CpuMs() - waiting;
  close(mine);
  return c;
}

}  // namespace

std::string DoorScreenBytes() {
  const std::string node = MakeNode({});
  const Call c = DoorCall(node);
  RemoveNode(node);
  return c.ok ? c.screen : std::string();
}

int ScreenBench(int runs) {
  const std::string node = MakeNode({});
  const std::string screen = DoorCall(node).screen;  // and a first run to warm the caches
  if (screen.empty()) {
    std::fprintf(stderr, "the door did not draw its screen\n");
    return 1;
  }
  std::vector<double> own[2], cpu[2], reading[2], rss[2], key[2], probe, starting, drawing;
  for (int i = 0; i < runs; ++i) {
    // Taken in turns, so that whatever else the machine does weighs on both alike.
    const Call d = DoorCall(node);
    const Call r = ReferenceCall(screen);
    if (!d.ok || !r.ok) {
      std::fprintf(stderr, "run %d failed: %s\n", i + 1,
                   !d.ok ? "the door's call"
                         : "the reference's (its built-in screen is not the door's: rebuild)");
      RemoveNode(node);
      return 1;
    }
    for (int k = 0; k < 2; ++k) {
      const Call& c = k == 0 ? d : r;
      own[k].push_back(c.own);
      cpu[k].push_back(c.cpuMs);
      reading[k].push_back(c.readingCpuMs);
      rss[k].push_back(c.peakRssKb / 1024.0);
      key[k].push_back(c.keyToExit);
    }
    probe.push_back(d.probe);
    starting.push_back(d.start);
    drawing.push_back(d.draw);
  }
  RemoveNode(node);
  const Summary ownD = Summarise(own[0]), ownR = Summarise(own[1]);
  const Summary cpuD = Summarise(cpu[0]), cpuR = Summarise(cpu[1]);
  const Summary rssD = Summarise(rss[0]), rssR = Summarise(rss[1]);
  std::printf("one call, %d runs in turns with the lean reference (%zu screen bytes)\n", runs,
              screen.size());
  std::printf("  own time to screen   door %s   reference %s   ratio %.2f\n",
              Show(ownD, " ms").c_str(), Show(ownR, " ms").c_str(), ownD.median / ownR.median);
  std::printf("  (the door's: exec to first byte %s, probe end to screen %s)\n",
              Show(Summarise(starting), " ms").c_str(), Show(Summarise(drawing), " ms").c_str());
  std::printf("  (the door's RIP probe, left out: %s)\n", Show(Summarise(probe), " ms", 1).c_str());
  std::printf("  processor per call   door %s   reference %s   ratio %.2f\n",
              Show(cpuD, " ms").c_str(), Show(cpuR, " ms").c_str(), cpuD.median / cpuR.median);
  std::printf("  (waiting %d ms for the key, left out: door %s, reference %s)\n",
              static_cast<int>(kReadingUs / 1000), Show(Summarise(reading[0]), " ms").c_str(),
              Show(Summarise(reading[1]), " ms").c_str());
  std::printf("  peak resident memory door %s   reference %s   ratio %.2f\n",
              Show(rssD, " MB").c_str(), Show(rssR, " MB").c_str(), rssD.median / rssR.median);
  std::printf("  key to exit          door %s   reference %s\n",
              Show(Summarise(key[0]), " ms").c_str(), Show(Summarise(key[1]), " ms").c_str());
  return 0;
}
