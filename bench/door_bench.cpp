// door_bench: measures showdisc the way a board runs it, beside a lean reference: a plain C
// program with the door's screen built in, started the same way (posix_spawn, only the caller's
// line handed down), that writes the screen in one write and waits for a key with poll. Figures
// are medians with their range, lowest to highest, over the runs; door and reference run in
// turns or side by side, so a busy machine weighs on both alike.
//
//   door_bench screen  [--runs N]      exec to the whole screen, processor and wake-ups per call,
//                                      for RIP, plain and silent terminals with each RIP probe,
//                                      beside the reference linked dynamically and statically
//   door_bench wait    [--doors N] [--seconds S] [--runs R] [--local] [--status-off]
//                                      idle processor, wake-ups and memory (PSS), key to exit
//   door_bench scale   [--seconds S]   the same for 1, 50, 200 and 1000 doors at once
//   door_bench console [--seconds S]   bytes to the sysop's terminal: start-up, status ticks
//   door_bench watch [--seconds S] [--runs R]
//                                      a door with a watcher attached: idle processor and
//                                      wake-ups beside one nobody watches, bytes to the watcher
//   door_bench neighbours [--doors N] [--runs R]
//                                      a waiting door while N doors of its node start beside it
//   door_bench memory                  peak resident memory of one waiting door
//   door_bench writes                  write system calls to the caller's line (strace)
//   door_bench all                     the table in bench/README.md
//   door_bench reference-screen FILE   the reference's built-in screen (the build runs this)
//
// --bin DIR takes showdisc and lean_reference from another build's bin directory.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "bench/bench_run.h"
#include "bench/benches.h"

namespace {

const std::string kPark = "\x1B[21;33f";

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

// Answers the RIP query and reads until the screen is there.
bool ReadScreen(int line, std::string& got) {
  bool answered = false;
  for (;;) {
    const std::string chunk = ReadSome(line, 10000);
    if (chunk.empty()) return false;
    got += chunk;
    if (!answered && got.find("\x1B[!") != std::string::npos)
      answered = write(line, "RIPSCRIP015400", 14) == 14;
    if (got.size() >= kPark.size() &&
        got.compare(got.size() - kPark.size(), kPark.size(), kPark) == 0)
      return true;
  }
}

// The screen as a C header for lean_reference.c.
int WriteReferenceScreen(const char* file) {
  const std::string screen = DoorScreenBytes();
  if (screen.empty()) {
    std::fprintf(stderr, "door_bench: the door did not draw its screen\n");
    return 1;
  }
  std::ofstream out(file);
  out << "/* Made by door_bench reference-screen from a run of showdisc. */\n"
      << "static const unsigned long kScreenLength = " << screen.size() << ";\n"
      << "static const char kScreen[] =";
  for (size_t i = 0; i < screen.size(); ++i) {
    if (i % 32 == 0) out << "\n    \"";
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(screen[i]));
    out << hex;
    if (i % 32 == 31 || i + 1 == screen.size()) out << "\"";
  }
  out << ";\n";
  return out ? 0 : 1;
}

}  // namespace

namespace {

// Resident memory by mapping, from /proc/PID/smaps: the program's own file, each shared library,
// the heap, the stack and the other anonymous memory, in kB.
std::vector<std::pair<std::string, long>> ResidentParts(pid_t pid) {
  std::vector<std::pair<std::string, long>> parts;
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::string part;
  for (std::string line; std::getline(in, line);) {
    const size_t colon = line.find(':');
    const bool header = colon == std::string::npos || line.find(' ') < colon;
    if (header) {
      const size_t slash = line.rfind('/');
      const size_t bracket = line.find('[');
      part = slash != std::string::npos     ? line.substr(slash + 1)
             : bracket != std::string::npos ? line.substr(bracket)
                                            : "other anonymous";
      // The perms column tells text from data.
      const std::string perms = line.substr(line.find(' ') + 1, 4);
      if (part[0] != '[' && part != "other anonymous")
        part += perms.find('x') != std::string::npos ? " (code)" : " (data, read-only or not)";
      continue;
    }
    if (line.compare(0, 4, "Rss:") != 0) continue;
    const long kb = std::atol(line.c_str() + 4);
    auto it = std::find_if(parts.begin(), parts.end(), [&](auto& p) { return p.first == part; });
    if (it == parts.end())
      parts.emplace_back(part, kb);
    else
      it->second += kb;
  }
  return parts;
}

void PrintParts(const char* who, pid_t pid) {
  long total = 0;
  std::printf("  %s, resident by mapping:\n", who);
  for (const auto& [part, kb] : ResidentParts(pid)) {
    if (kb == 0) continue;
    std::printf("    %5ld kB  %s\n", kb, part.c_str());
    total += kb;
  }
  std::printf("    %5ld kB  in all\n", total);
}

}  // namespace

int MemoryBench() {
  const std::string node = MakeNode({});
  auto [mine, theirs] = LinePair();
  Spawned door(
      {"showdisc", {}, {"KORVEX_CONSOLE=none", "KORVEX_COM1=fd:3"}, node, -1, {{3, theirs}}});
  close(theirs);
  auto [refMine, refTheirs] = LinePair();
  Spawned reference({"lean_reference", {}, {}, "", -1, {{3, refTheirs}}});
  close(refTheirs);
  std::string got;
  if (!ReadScreen(mine, got)) return 1;
  usleep(500 * 1000);
  const long hwm = door.PeakRssKb();
  std::printf("peak resident memory of one waiting door: %ld kB (%.2f MB); reference %ld kB\n", hwm,
              hwm / 1024.0, reference.PeakRssKb());
  PrintParts("door", door.pid());
  PrintParts("reference", reference.pid());
  if (write(mine, "x", 1) != 1 || write(refMine, "x", 1) != 1) return 1;
  door.Reap(5000);
  reference.Reap(5000);
  close(mine);
  close(refMine);
  RemoveNode(node);
  return 0;
}

int WritesBench() {
  const std::string node = MakeNode({});
  auto [mine, theirs] = LinePair();
  Spawned door({"/usr/bin/strace",
                {"-f", "-e", "trace=write", "-o", node + "/trace.txt", BinDir() + "/showdisc"},
                {"KORVEX_CONSOLE=none", "KORVEX_COM1=fd:3"},
                node,
                -1,
                {{3, theirs}}});
  close(theirs);
  std::string got;
  const bool drawn = ReadScreen(mine, got);
  if (!drawn || write(mine, "x", 1) != 1) return 1;
  door.Reap(10000);
  close(mine);
  std::ifstream trace(node + "/trace.txt");
  int afterProbe = 0, all = 0;
  bool probeSeen = false;
  for (std::string line; std::getline(trace, line);) {
    if (line.find("write(3,") == std::string::npos) continue;
    ++all;
    if (probeSeen) ++afterProbe;
    if (line.find("\\33[!") != std::string::npos) probeSeen = true;
  }
  std::printf("writes to the caller's line: %d in all, %d after the RIP query\n", all, afterProbe);
  RemoveNode(node);
  return 0;
}

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  for (int i = 2; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--bin") == 0) BinDir() = std::filesystem::absolute(argv[i + 1]);
  const std::string what = argc > 1 ? argv[1] : "";
  WaitOptions wait;
  wait.doors = Option(argc, argv, "--doors", 1);
  wait.seconds = Option(argc, argv, "--seconds", 10);
  wait.runs = Option(argc, argv, "--runs", 3);
  wait.local = Flag(argc, argv, "--local");
  wait.statusOff = Flag(argc, argv, "--status-off");
  if (what == "reference-screen" && argc > 2) return WriteReferenceScreen(argv[2]);
  if (what == "screen") return ScreenBench(Option(argc, argv, "--runs", 30));
  if (what == "wait") return WaitBench(wait);
  if (what == "console") return ConsoleBench(Option(argc, argv, "--seconds", 10));
  if (what == "watch")
    return WatchBench(Option(argc, argv, "--seconds", 10), Option(argc, argv, "--runs", 3));
  if (what == "scale") return ScaleBench(Option(argc, argv, "--seconds", 10));
  if (what == "neighbours")
    return NeighboursBench(Option(argc, argv, "--doors", 10), Option(argc, argv, "--runs", 3));
  if (what == "memory") return MemoryBench();
  if (what == "writes") return WritesBench();
  if (what == "all") {
    int status = ScreenBench(30);
    status |= WaitBench(WaitOptions{1, 10, 3, false, false});
    status |= WaitBench(WaitOptions{1, 10, 3, false, true});
    status |= WaitBench(WaitOptions{1, 10, 1, true, false});
    status |= ScaleBench(10);
    status |= NeighboursBench(10, 3);
    status |= ConsoleBench(10);
    status |= WatchBench(10, 3);
    status |= MemoryBench();
    return status;
  }
  std::fprintf(
      stderr,
      "usage: door_bench screen|wait|scale|console|watch|neighbours|memory|writes|all [options] "
      "[--bin DIR]\n");
  return 2;
}
