// Random bytes and megabyte lines as drop files, configuration files and the current-disc file,
// run through the real showdisc with a caller on the line: whatever the files hold, the door
// ends cleanly (exit 0 or a DOS error number), never hangs, and no sanitizer complains.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/fault/campaign.h"
#include "tests/fault/door_session.h"

namespace {

constexpr size_t kMegabyte = 1 << 20;
// However the files make the door behave, once the caller has hung up and the keyboard is
// gone, it must end within this bound. It is longer than a cut line's two seconds: a port
// table that points at no UART leaves the door no carrier to watch, and it ends on the bound
// of a transmitter that never drains (five seconds) and that of the drain at its exit.
constexpr int kEndBoundMs = 10000;
// Long enough for every legitimate wait: an error stop's two seconds, the FOSSIL warning's
// pause, the RIP probe and a few quiet spells of the caller.
constexpr int kSessionMs = 8000;
// The caller and the sysop press a key after this long without news from the door.
constexpr int kQuietMs = 400;

std::string Fixture(const std::string& relative) {
  std::ifstream in(std::string(KORVEX_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Board {
  const char* type;
  const char* fileName;  // as the door looks for it
  const char* sample;    // a well-formed file to start mutating from
};

const Board kBoards[] = {
    {"QUICK", "DORINFO1.DEF", "tests/fixtures/dropfiles/DORINFO1.DEF"},
    {"RBBS", "DORINFO1.DEF", "tests/fixtures/dropfiles/DORINFO1.DEF"},
    {"PCB12", "PCBOARD.SYS", "tests/fixtures/dropfiles/pcb12/PCBOARD.SYS"},
    {"WWIV", "CHAIN.TXT", "tests/fixtures/dropfiles/CHAIN.TXT"},
    {"PCB15", "PCBOARD.SYS", "tests/fixtures/dropfiles/pcb15/PCBOARD.SYS"},
    {"PCB14", "PCBOARD.SYS", "tests/fixtures/dropfiles/pcb15/PCBOARD.SYS"},
    {"PHOENIX", "INFO.BBS", "tests/fixtures/dropfiles/INFO.BBS"},
    {"CALLINFO", "CALLINFO.BBS", "tests/fixtures/dropfiles/CALLINFO.BBS"},
    {"DOORSYS", "DOOR.SYS", "tests/fixtures/dropfiles/DOOR.SYS"},
    {"SPITFIRE", "SFDOORS.DAT", "tests/fixtures/dropfiles/SFDOORS.DAT"},
    {"2AM", "JUMPER.DAT", "tests/fixtures/dropfiles/JUMPER.DAT"},
    {"TRIBBS", "TRIBBS.SYS", "tests/fixtures/dropfiles/TRIBBS.SYS"},
};

// The keywords of tavo.cfg, for configurations that are almost right.
const char* const kKeywords[] = {"SYSOPFIRST", "SYSOPLAST", "BBSNAME",  "BBSTYPE",  "STATUS",
                                 "FOSSIL",     "XFOSSIL",   "LOCKBAUD", "PORT1",    "PORT2",
                                 "PORT3",      "PORT4",     "STATFORE", "STATBACK", "MAXTIME",
                                 "COLOR",      "MONO",      "COLOR1",   "COMPORT",  "PAUSECODE"};

std::string RandomBytes(std::mt19937& random, size_t n) {
  std::string s(n, '\0');
  for (char& c : s)
    c = static_cast<char>(random() & 0xFF);
  return s;
}

std::string LongLine(std::mt19937& random, size_t n) {
  std::string s(n, 'A');
  for (char& c : s)
    c = static_cast<char>(' ' + random() % 95);
  return s;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at + 1));
    at = end + 1;
  }
  return lines;
}

// The ways a file goes wrong; `good` is a well-formed file of its kind.
std::string Hostile(std::mt19937& random, const std::string& good, int how, std::string& what) {
  switch (how) {
    case 0:
      what = "random bytes";
      return RandomBytes(random, random() % 8192);
    case 1:
      what = "one 1 MB line without a line end";
      return LongLine(random, kMegabyte);
    case 2: {
      std::vector<std::string> lines = SplitLines(good);
      if (lines.empty()) lines.push_back("");
      const size_t at = random() % lines.size();
      what = "line " + std::to_string(at + 1) + " of a good file 1 MB long";
      lines[at] = LongLine(random, kMegabyte) + "\r\n";
      std::string s;
      for (const std::string& l : lines)
        s += l;
      return s;
    }
    case 3: {
      std::string s = good;
      const int changes = 1 + static_cast<int>(random() % 16);
      what = "a good file with " + std::to_string(changes) + " bytes changed";
      for (int i = 0; i < changes && !s.empty(); ++i) {
        const size_t at = random() % s.size();
        switch (random() % 3) {
          case 0:
            s[at] = static_cast<char>(random() & 0xFF);
            break;
          case 1:
            s.erase(at, 1);
            break;
          default:
            s.insert(at, 1, static_cast<char>(random() & 0xFF));
        }
      }
      return s;
    }
    case 4:
      what = "three 1 MB lines";
      return LongLine(random, kMegabyte) + "\r\n" + LongLine(random, kMegabyte) + "\r\n" +
             LongLine(random, kMegabyte) + "\r\n";
    case 5: {
      const char fill[] = {'\0', '\r', '\n', '\x1A', '\xFF'};
      const char c = fill[random() % 5];
      what = "1 MB of byte " + std::to_string(static_cast<unsigned char>(c));
      return std::string(kMegabyte, c);
    }
    default: {
      // A configuration of real keywords with values that are anything at all.
      what = "keywords with random values";
      std::string s;
      const int lines = 1 + static_cast<int>(random() % 12);
      for (int i = 0; i < lines; ++i) {
        s += kKeywords[random() % std::size(kKeywords)];
        s += ' ';
        switch (random() % 4) {
          case 0:
            s += std::to_string(static_cast<int32_t>(random()));
            break;
          case 1:
            s += LongLine(random, random() % 2 == 0 ? kMegabyte : 300);
            break;
          case 2:
            s += RandomBytes(random, random() % 40);
            break;
          default:
            s += std::to_string(random() % 0x10000) + " " + std::to_string(random() % 20);
        }
        s += "\r\n";
      }
      return s;
    }
  }
}

constexpr int kWays = 7;

// Exit codes a clean end may have: 0, or a DOS error number from a file the door could not use.
bool CleanEnd(int code) {
  static const std::set<int> kDosErrors = {0, 2, 3, 4, 5, 6, 8, 15, 19, 29, 30, 31, 100, 101, 203};
  return kDosErrors.count(code) != 0;
}

struct HostileCase {
  std::string name;
  std::string config;
  std::string dropName;
  std::string dropFile;
  std::string discFile = "Encarta 97\r\n";
};

// Which file goes wrong, and how, from the run's number and the seed.
HostileCase CaseFor(uint32_t seed, int run) {
  std::mt19937 random(seed * 31u + static_cast<uint32_t>(run));
  const Board& board = kBoards[random() % std::size(kBoards)];
  HostileCase c;
  c.config = "BBSTYPE " + std::string(board.type) + "\r\nCOMPORT 1\r\n";
  c.dropName = board.fileName;
  c.dropFile = Fixture(board.sample);
  std::string what;
  const int target = static_cast<int>(random() % 10);
  if (target < 6) {
    // The drop file (the keyword way makes no sense for it: random bytes instead).
    const int how = static_cast<int>(random() % (kWays - 1));
    c.dropFile = Hostile(random, c.dropFile, how, what);
    c.name = std::string(board.type) + " drop file: " + what;
  } else if (target < 9) {
    const int how = static_cast<int>(random() % kWays);
    // Most random configurations stop at a missing board type; start some with a good one.
    const std::string hostile = Hostile(random, c.config, how, what);
    c.config = random() % 2 == 0 ? c.config + hostile : hostile;
    c.name = std::string(board.type) + " tavo.cfg: " + what;
  } else {
    const int how = static_cast<int>(random() % (kWays - 1));
    c.discFile = Hostile(random, c.discFile, how, what);
    c.name = std::string(board.type) + " tavo.bbs: " + what;
  }
  return c;
}

// Runs the door on the case's files; the problem found, or empty.
std::string HostileRun(const HostileCase& c, int run, double& msToEnd) {
  msToEnd = -1;
  const std::string where = "run " + std::to_string(run) + " (" + c.name + ")";
  ScratchDir node;
  node.Write("tavo.cfg", c.config);
  node.Write(c.dropName, c.dropFile);
  node.Write("tavo.bbs", c.discFile);
  CallerLine line(LineKind::kSocket, 0);
  DoorProcess door(node, line, {}, true);
  if (!line.Connect()) return where + ": the caller could not connect";
  Caller caller(line);
  const auto start = std::chrono::steady_clock::now();
  auto lastNews = start;
  size_t seen = 0;
  int code = -1;
  while (code < 0 &&
         std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kSessionMs)) {
    caller.Pump(SIZE_MAX, 5);
    const auto now = std::chrono::steady_clock::now();
    if (caller.Received().size() != seen) {
      seen = caller.Received().size();
      lastNews = now;
    }
    // A key for whichever side the door waits on: the caller after the screen or a quiet
    // spell, the sysop (a name for a local logon, then a key) likewise.
    const bool screen = caller.Received().find(kScreenEnd) != std::string::npos;
    if (screen || now - lastNews > std::chrono::milliseconds(kQuietMs)) {
      line.Send("\r");
      door.SysopTypes("x\r");
      lastNews = now;
    }
    code = door.WaitForEnd(0);
  }
  if (code < 0) {
    // Still running: the caller hangs up and the keyboard goes; now it must end.
    const auto cutAt = std::chrono::steady_clock::now();
    line.Cut();
    door.CloseKeyboard();
    code = door.WaitForEnd(kEndBoundMs);
    if (code < 0)
      return where + ": still running " + std::to_string(kEndBoundMs) + " ms after the hang-up";
    msToEnd = MsBetween(cutAt, door.EndTime());
  }
  std::string problem;
  if (!CleanEnd(code)) problem = "exit code " + std::to_string(code);
  const std::string report = SanitizerReport(door.Stderr());
  if (!report.empty()) problem += (problem.empty() ? "" : "; ") + report;
  return problem.empty() ? problem : where + ": " + problem;
}

TEST(HostileFiles, RandomBytesAndMegabyteLinesEndTheDoorCleanly) {
  const uint32_t seed = Settings().seed;
  const int runs = Settings().runs > 0 ? Settings().runs : (Settings().full ? 2000 : 40);
  Tally tally("hostile files, seed " + std::to_string(seed));
  RunAtOnce(runs, [&](int run) {
    double ms = -1;
    const int number = Settings().first + run;
    const std::string problem = HostileRun(CaseFor(seed, number), number, ms);
    tally.Add(problem, ms);
  });
  tally.Print();
  EXPECT_EQ(tally.Failures(), 0) << "seed " << seed << "\n" << tally.Problems();
}

}  // namespace
