// One whole call, door and reference in turns: the caller's terminal answers the RIP probe (or
// does not), takes the screen and presses a key. For each kind of terminal and each probe:
// exec to the whole screen, which is what the caller waits, the processor time and the wake-ups
// of the call; beside the lean reference, linked dynamically and statically.
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "bench/bench_run.h"
#include "bench/benches.h"

namespace {

const std::string kQuery = "\x1B[!";
const std::string kStatusRequest = "\x1B[5n";
const std::string kStatusAnswer = "\x1B[0n";
const std::string kRipAnswer = "RIPSCRIP015400";
const std::string kPark = "\x1B[21;33f";  // the screen's last bytes: the parked cursor
// The caller reads the screen before pressing the key. What a program spends waiting meanwhile
// is the idle cost (`wait`), not the call's: it is taken out of the processor time and the
// wake-ups per call, which are then those of a call whose key comes at once.
constexpr useconds_t kReadingUs = 200 * 1000;

// What the caller's terminal does with the probe.
enum class Terminal {
  kRip,     // answers the RIP query at once, and the status request (as SyncTERM does)
  kPlain,   // an ANSI terminal: answers only the status request
  kSilent,  // answers nothing (a bare telnet, a dumb terminal)
};

struct Scenario {
  Terminal terminal;
  bool quick;
  const char* name;
};

const Scenario kScenarios[] = {
    {Terminal::kRip, false, "RIP terminal, FULL"},
    {Terminal::kRip, true, "RIP terminal, QUICK"},
    {Terminal::kPlain, false, "plain ANSI terminal, FULL"},
    {Terminal::kPlain, true, "plain ANSI terminal, QUICK"},
    {Terminal::kSilent, false, "silent terminal, FULL"},
    {Terminal::kSilent, true, "silent terminal, QUICK"},
};
constexpr size_t kScenarioCount = sizeof kScenarios / sizeof kScenarios[0];

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

struct Call {
  bool ok = false;
  double toScreen = 0;  // exec to the screen's last byte, ms: what the caller waits
  double own = 0;       // the program's own time to its screen, ms
  double start = 0;     // the door's part of it from exec to its first byte
  double draw = 0;      // and from the end of its RIP probe to the screen's last byte
  double probe = 0;     // the door's RIP probe, left out of `own`
  double keyToExit = 0;
  double cpuMs = 0;
  double readingCpuMs = 0;  // spent while the caller read the screen, left out of cpuMs
  double wakeUps = 0;       // voluntary context switches, exec to exit, less the reading's
  double readingWakeUps = 0;
  long peakRssKb = 0;
  std::string screen;  // what came after the probe
};

// The pause, and the processor time and wake-ups the program spent in it.
void PauseForReading(const Spawned& program, Call& c) {
  const double cpu = program.CpuMs();
  const long switches = program.VoluntarySwitches();
  usleep(kReadingUs);
  c.readingCpuMs = program.CpuMs() - cpu;
  c.readingWakeUps = static_cast<double>(program.VoluntarySwitches() - switches);
}

// The key, the end, and what the whole call cost.
void PressKeyAndReap(Spawned& program, int line, Call& c) {
  const double key = NowMs();
  c.ok = write(line, "x", 1) == 1 && program.Reap(5000);
  c.keyToExit = NowMs() - key;
  c.cpuMs = program.CpuMs() - c.readingCpuMs;
  c.wakeUps = static_cast<double>(program.Usage().ru_nvcsw) - c.readingWakeUps;
}

// After the door's first bytes come the RIP query (and with QUICK the status request); after
// the terminal's answer, or the probe's time, the probe's line end and then the screen.
Call DoorCall(const std::string& node, const Scenario& s) {
  Call c;
  auto [mine, theirs] = LinePair();
  const double start = NowMs();
  Spawned door({"showdisc",
                {},
                {"KORVEX_CONSOLE=none", "KORVEX_COM1=fd:3",
                 std::string("KORVEX_RIPPROBE=") + (s.quick ? "QUICK" : "FULL")},
                node,
                -1,
                {{3, theirs}}});
  close(theirs);
  std::string got;
  double first = 0, query = 0, probeEnd = 0, screen = 0;
  size_t screenAt = std::string::npos;
  bool statusAsked = false;
  while (screen == 0) {
    const std::string chunk = ReadSome(mine, 10000);
    if (chunk.empty()) break;
    const double t = NowMs();
    if (first == 0) first = t;
    got += chunk;
    const size_t q = got.find(kQuery);
    std::string answer;
    if (query == 0 && q != std::string::npos) {
      query = t;
      if (s.terminal == Terminal::kRip) answer += kRipAnswer;
    }
    if (!statusAsked && q != std::string::npos &&
        got.find(kStatusRequest, q) != std::string::npos) {
      statusAsked = true;
      if (s.terminal != Terminal::kSilent) answer += kStatusAnswer;
    }
    if (!answer.empty() &&
        write(mine, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size()))
      break;
    if (query != 0 && probeEnd == 0 && got.find("\r\n", q) != std::string::npos) {
      probeEnd = t;
      screenAt = got.find("\r\n", q) + 2;
    }
    if (probeEnd != 0 && EndsWith(got, kPark)) screen = t;
  }
  if (screen != 0) {
    c.toScreen = screen - start;
    c.start = first - start;
    c.draw = screen - probeEnd;
    c.own = c.start + c.draw;
    c.probe = probeEnd - query;
    c.screen = got.substr(screenAt);
    c.peakRssKb = door.PeakRssKb();
    PauseForReading(door, c);
    PressKeyAndReap(door, mine, c);
  }
  close(mine);
  return c;
}

Call ReferenceCall(const std::string& program, const std::string& expected) {
  Call c;
  auto [mine, theirs] = LinePair();
  const double start = NowMs();
  Spawned reference({program, {}, {}, "", -1, {{3, theirs}}});
  close(theirs);
  std::string got;
  while (got.size() < expected.size()) {
    const std::string chunk = ReadSome(mine, 10000);
    if (chunk.empty()) break;
    got += chunk;
  }
  c.toScreen = c.own = NowMs() - start;
  c.screen = got;
  c.peakRssKb = reference.PeakRssKb();
  PauseForReading(reference, c);
  PressKeyAndReap(reference, mine, c);
  c.ok = c.ok && got == expected;
  close(mine);
  return c;
}

// The figures of one program or scenario over the runs.
struct Series {
  std::vector<double> toScreen, own, cpu, reading, wakeUps, readingWakeUps, rss, key, probe,
      starting, drawing;
  void Add(const Call& c) {
    toScreen.push_back(c.toScreen);
    own.push_back(c.own);
    cpu.push_back(c.cpuMs);
    reading.push_back(c.readingCpuMs);
    wakeUps.push_back(c.wakeUps);
    readingWakeUps.push_back(c.readingWakeUps);
    rss.push_back(c.peakRssKb / 1024.0);
    key.push_back(c.keyToExit);
    probe.push_back(c.probe);
    starting.push_back(c.start);
    drawing.push_back(c.draw);
  }
};

double Median(const std::vector<double>& v) {
  return Summarise(v).median;
}

void PrintTarget(const char* what, double value, double limit, const char* unit) {
  std::printf("  target: %-58s %8.2f%s  (at most %.2f%s) %s\n", what, value, unit, limit, unit,
              value <= limit ? "met" : "NOT MET");
}

}  // namespace

std::string DoorScreenBytes() {
  const std::string node = MakeNode({});
  const Call c = DoorCall(node, kScenarios[0]);
  RemoveNode(node);
  return c.ok ? c.screen : std::string();
}

int ScreenBench(int runs) {
  const std::string node = MakeNode({});
  const std::string screen = DoorCall(node, kScenarios[0]).screen;  // and a first run to warm up
  if (screen.empty()) {
    std::fprintf(stderr, "the door did not draw its screen\n");
    RemoveNode(node);
    return 1;
  }
  const std::string loadBefore = LoadAverage();
  Series door[kScenarioCount], dynamic, fixed;
  for (int i = 0; i < runs; ++i) {
    // Taken in turns, so that whatever else the machine does weighs on all alike.
    for (size_t k = 0; k < kScenarioCount; ++k) {
      const Call d = DoorCall(node, kScenarios[k]);
      if (!d.ok) {
        std::fprintf(stderr, "run %d: the door's call (%s) failed\n", i + 1, kScenarios[k].name);
        RemoveNode(node);
        return 1;
      }
      door[k].Add(d);
    }
    const Call r = ReferenceCall("lean_reference", screen);
    const Call rs = ReferenceCall("lean_reference_static", screen);
    if (!r.ok || !rs.ok) {
      std::fprintf(stderr,
                   "run %d: the reference's call failed (its built-in screen is not the door's: "
                   "rebuild)\n",
                   i + 1);
      RemoveNode(node);
      return 1;
    }
    dynamic.Add(r);
    fixed.Add(rs);
  }
  RemoveNode(node);

  std::printf("one call, %d runs of each in turns with the lean reference (%zu screen bytes)\n",
              runs, screen.size());
  std::printf("  before: %s; after: %s\n", loadBefore.c_str(), LoadAverage().c_str());
  std::printf("  exec to whole screen (what the caller waits), processor and wake-ups per call:\n");
  const double leanScreen = Median(dynamic.toScreen), leanStatic = Median(fixed.toScreen);
  for (size_t k = 0; k < kScenarioCount; ++k) {
    const Series& d = door[k];
    std::printf("  %-27s to screen %s (%.1fx lean, %.1fx static lean)\n", kScenarios[k].name,
                Show(Summarise(d.toScreen), " ms").c_str(), Median(d.toScreen) / leanScreen,
                Median(d.toScreen) / leanStatic);
    std::printf("  %-27s processor %s, wake-ups %s\n", "", Show(Summarise(d.cpu), " ms").c_str(),
                Show(Summarise(d.wakeUps), "", 0).c_str());
  }
  const auto printReference = [](const char* name, const Series& r) {
    std::printf("  lean reference, %-11s to screen %s, processor %s, wake-ups %s\n", name,
                Show(Summarise(r.toScreen), " ms").c_str(), Show(Summarise(r.cpu), " ms").c_str(),
                Show(Summarise(r.wakeUps), "", 0).c_str());
  };
  printReference("dynamic", dynamic);
  printReference("static", fixed);
  std::printf("  (left out: the %d ms the caller reads, door %s and %s wake-ups, reference %s)\n",
              static_cast<int>(kReadingUs / 1000), Show(Summarise(door[0].reading), " ms").c_str(),
              Show(Summarise(door[0].readingWakeUps), "", 0).c_str(),
              Show(Summarise(dynamic.reading), " ms").c_str());

  // The RIP terminal with the full probe, as before: the door's own time, the probe left out.
  const Series& rip = door[0];
  const Summary ownD = Summarise(rip.own), ownR = Summarise(dynamic.own);
  const Summary cpuD = Summarise(rip.cpu), cpuR = Summarise(dynamic.cpu);
  const Summary rssD = Summarise(rip.rss), rssR = Summarise(dynamic.rss);
  std::printf("  RIP terminal, FULL probe, the door's own share:\n");
  std::printf("  own time to screen   door %s   reference %s   ratio %.2f\n",
              Show(ownD, " ms").c_str(), Show(ownR, " ms").c_str(), ownD.median / ownR.median);
  std::printf("  (the door's: exec to first byte %s, probe end to screen %s)\n",
              Show(Summarise(rip.starting), " ms").c_str(),
              Show(Summarise(rip.drawing), " ms").c_str());
  std::printf("  (the door's RIP probe, left out: %s)\n",
              Show(Summarise(rip.probe), " ms", 1).c_str());
  std::printf("  processor per call   door %s   reference %s   ratio %.2f\n",
              Show(cpuD, " ms").c_str(), Show(cpuR, " ms").c_str(), cpuD.median / cpuR.median);
  std::printf("  peak resident memory door %s   reference %s   static reference %s\n",
              Show(rssD, " MB").c_str(), Show(rssR, " MB").c_str(),
              Show(Summarise(fixed.rss), " MB").c_str());
  std::printf("  key to exit          door %s   reference %s\n",
              Show(Summarise(rip.key), " ms").c_str(), Show(Summarise(dynamic.key), " ms").c_str());

  // The targets, with the quick probe: ratios to the lean door in this same run.
  PrintTarget("plain terminal, QUICK: exec to screen / lean's",
              Median(door[3].toScreen) / leanScreen, 3, "x");
  PrintTarget("RIP terminal, QUICK: exec to screen / lean's", Median(door[1].toScreen) / leanScreen,
              3, "x");
  PrintTarget("silent terminal, QUICK: wake-ups per call", Median(door[5].wakeUps), 39, "");
  PrintTarget("silent terminal, FULL: wake-ups per call", Median(door[4].wakeUps), 39, "");
  PrintTarget("silent terminal, QUICK: processor / RIP terminal's (QUICK)",
              Median(door[5].cpu) / Median(door[1].cpu), 1.5, "x");
  PrintTarget("silent terminal, FULL: processor / RIP terminal's (FULL)",
              Median(door[4].cpu) / Median(door[0].cpu), 1.5, "x");
  return 0;
}
