// The bytes a call sends to the sysop's terminal: the door's console on a pty of ours, the caller
// on a socketpair answering the RIP query at once. The bytes are also drawn in the tests'
// terminal model, which tells when the first screen is complete and whether the last picture is
// the door's video memory (its KORVEX_SCREEN_DUMP) cell for cell.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "bench/bench_run.h"
#include "bench/benches.h"
#include "tests/support/ansi_screen.h"

namespace {

// A burst is what one refresh of the screen writes; refreshes at the same wait come together.
constexpr double kBurstGapMs = 50;

struct Chunk {
  double at;
  size_t bytes;
};

// Whether the model shows what the door's snapshot says: glyphs, and colours (a blank's
// background only, which is all of it a terminal shows).
bool MatchesDump(const AnsiScreen& s, const std::string& dumpFile, std::string& why) {
  std::ifstream in(dumpFile);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  if (lines.size() < 50) {
    why = "no snapshot";
    return false;
  }
  for (int y = 0; y < 25; ++y) {
    if (s.Row(y) != lines[y]) {
      why = "glyphs differ on row " + std::to_string(y + 1);
      return false;
    }
    for (int x = 0; x < 80; ++x) {
      const int want = std::stoi(lines[25 + y].substr(x * 2, 2), nullptr, 16);
      const bool blank = s.Glyph(x, y) == " ";
      if (blank ? (s.Attr(x, y) & 0x70) != (want & 0x70) : s.Attr(x, y) != want) {
        why = "colours differ at " + std::to_string(x + 1) + "," + std::to_string(y + 1);
        return false;
      }
    }
  }
  return true;
}

// The least any renderer must send for a picture: the UTF-8 bytes of its glyphs.
size_t GlyphBytes(const AnsiScreen& s) {
  size_t n = 0;
  for (int y = 0; y < s.Rows(); ++y)
    for (int x = 0; x < s.Columns(); ++x)
      if (s.Glyph(x, y) != " ") n += s.Glyph(x, y).size();
  return n;
}

}  // namespace

int ConsoleBench(int seconds) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("pty");
    return 1;
  }
  winsize size{25, 80, 0, 0};
  ioctl(master, TIOCSWINSZ, &size);
  const std::string terminal = ptsname(master);
  // Held open by us too, so that the terminal stays in one piece between the door's opens.
  const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);

  const std::string node = MakeNode({});
  const std::string dump = node + "/screen.txt";
  auto [mine, theirs] = LinePair();
  Spawned door({"showdisc",
                {},
                {"KORVEX_CONSOLE=" + terminal, "KORVEX_COM1=fd:3", "KORVEX_SCREEN_DUMP=" + dump},
                node,
                -1,
                {{3, theirs}}});
  close(theirs);

  AnsiScreen model;
  size_t total = 0, startUp = 0, floor = 0;
  std::vector<Chunk> after;
  bool answered = false;
  std::string caller;
  double firstScreenAt = 0;
  const double deadline = NowMs() + 30000;
  for (;;) {
    const double now = NowMs();
    if (now > deadline) break;
    if (firstScreenAt != 0 && now > firstScreenAt + seconds * 1000.0) break;
    pollfd fds[2] = {{master, POLLIN, 0}, {mine, POLLIN, 0}};
    if (poll(fds, 2, 100) <= 0) continue;
    char buf[16384];
    if (fds[1].revents & POLLIN) {
      const ssize_t n = read(mine, buf, sizeof buf);
      if (n > 0) caller.append(buf, static_cast<size_t>(n));
      if (!answered && caller.find("\x1B[!") != std::string::npos)
        answered = write(mine, "RIPSCRIP015400", 14) == 14;
    }
    if (fds[0].revents & POLLIN) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) continue;
      model.Feed(std::string_view(buf, static_cast<size_t>(n)));
      total += static_cast<size_t>(n);
      if (firstScreenAt != 0) {
        after.push_back({NowMs(), static_cast<size_t>(n)});
      } else if (model.Row(24, 73, 7).find_first_not_of(' ') != std::string::npos) {
        // The status line shows the time left: the door is waiting with its first screen.
        firstScreenAt = NowMs();
        startUp = total;
        floor = GlyphBytes(model);
      }
    }
  }
  if (firstScreenAt == 0) {
    std::fprintf(stderr, "the door's first screen never appeared on its console\n");
    return 1;
  }
  // The door's end draws what changed since (a tick, maybe), then gives the terminal back, which
  // moves the cursor below the picture; its snapshot is the picture before that.
  if (write(mine, "x", 1) != 1) return 1;
  std::string last;
  for (const double end = NowMs() + 5000; NowMs() < end;) {
    const std::string chunk = ReadSome(master, 100);
    last += chunk;
    if (chunk.empty() && door.Reap(0)) break;
  }
  if (!door.Reap(0)) {
    std::fprintf(stderr, "the door did not end on a key\n");
    return 1;
  }
  model.Feed(last.substr(0, last.rfind("\x1b[0m\x1b[?25h")));
  std::string why;
  const bool same = MatchesDump(model, dump, why);

  std::vector<double> ticks;
  for (size_t i = 0; i < after.size(); ++i) {
    if (i == 0 || after[i].at - after[i - 1].at > kBurstGapMs)
      ticks.push_back(static_cast<double>(after[i].bytes));
    else
      ticks.back() += static_cast<double>(after[i].bytes);
  }
  std::printf("the sysop's terminal over one call (caller on a socketpair, status line on)\n");
  std::printf("  start-up and first screen: %zu bytes (the glyphs alone are %zu bytes)\n", startUp,
              floor);
  std::printf("  status line tick: %s over %zu ticks in %d s\n",
              Show(Summarise(ticks), " bytes", 0).c_str(), ticks.size(), seconds);
  std::printf("  the terminal's picture is the door's video memory: %s\n",
              same ? "yes, cell for cell" : ("NO: " + why).c_str());
  close(mine);
  close(master);
  if (slave >= 0) close(slave);
  RemoveNode(node);
  return same ? 0 : 1;
}
