// The recipes of the sysop's guide, run as written: each door entry's command line and its
// tavo.cfg lines, copied here and checked to be in that BBS's recipe word for word, with the
// placeholders filled in as that BBS fills them; the drop file that BBS really writes, line by
// line, where it writes it; and the caller where that BBS puts it (the inherited socket, standard
// input and output, or a port the BBS listens on). The caller gets the screen, a key ends the
// door with status 0, and the node passed is the node of the status line and of every log line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pc/host/clock.h"
#include "pc/machine/dos.h"
#include "tests/integration/door_run.h"
#include "tests/pc/line_peer.h"
#include "tests/support/child_process.h"
#include "tests/support/log_entries.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string kRipQuery = "\x1B[!";
const std::string kNotRip = "xRIPxxxxxxxxxx";
const std::string kScreenEnd = "\x1B[21;33f";
// Generous bounds for what happens at once; they only keep a broken door from hanging the test.
constexpr int kBoundMs = 15000;
constexpr const char* kInstalled = "/usr/local/bin/discora-door";
// What the BBSes keep of a command line: SCFG's Command Line, WWIV's chain B) Filename.
constexpr size_t kSynchronetLongest = 100;
constexpr size_t kWwivLongest = 79;

std::string Guide() {
  std::ifstream in(std::string(KORVEX_SOURCE_DIR) + "/docs/sysop-guide.md", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One recipe of the guide: from its heading to the next heading.
std::string Recipe(const std::string& guide, const std::string& heading) {
  const size_t at = guide.find("\n### " + heading + "\n");
  if (at == std::string::npos) return "";
  const size_t end = guide.find("\n#", at + 1);
  return guide.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string Replaced(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [placeholder, value] : values)
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
      text.replace(at, placeholder.size(), value);
  return text;
}

// A door entry's command line as the BBS runs it: split at blanks, each placeholder replaced
// by its value, the installed wrapper being the one of this build.
std::vector<std::string> CommandLine(const std::string& line,
                                     const std::map<std::string, std::string>& values) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    const size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) words.push_back(Replaced(line.substr(at, end - at), values));
    at = end + 1;
  }
  if (!words.empty() && words[0] == kInstalled) words[0] = BinPath("discora-door");
  return words;
}

// ENiGMA's args: the quoted elements of `args: [ ... ]`.
std::vector<std::string> EnigmaArgs(const std::string& line,
                                    const std::map<std::string, std::string>& values) {
  std::vector<std::string> words{BinPath("discora-door")};
  for (size_t open = line.find('"'); open != std::string::npos;) {
    const size_t close = line.find('"', open + 1);
    words.push_back(Replaced(line.substr(open + 1, close - open - 1), values));
    open = line.find('"', close + 1);
  }
  return words;
}

// The lines joined, each ended by `end`.
std::string Lines(const std::vector<std::string>& lines, const std::string& end) {
  std::string out;
  for (const std::string& l : lines)
    out += l + end;
  return out;
}

// DOOR32.SYS as the BBSes write it: comm type, handle, speed, the BBS's name, the user record,
// real name, handle, security level, minutes left, emulation (1 ANSI) and node.
std::vector<std::string> Door32Lines(const std::string& comm, const std::string& handle,
                                     const std::string& bbs, const std::string& minutes, int node) {
  return {comm,
          handle,
          "115200",
          bbs,
          "12",
          "Ida Lind",
          "idal",
          "50",
          minutes,
          "1",
          std::to_string(node)};
}

// CHAIN.TXT as WWIV 5 on Linux writes it: LF line ends, the seconds left printed as "%10.2f",
// and line 20 (the speed) alone ended by CR LF. It has no node line.
std::string WwivChainTxt() {
  const std::vector<std::string> lines = {"1",
                                          "LENA HOVDE",
                                          "Lena Hovde",
                                          "",
                                          "34",
                                          "F",
                                          "      0.00",
                                          "12/22/26",
                                          "80",
                                          "25",
                                          "60",
                                          "0",
                                          "0",
                                          "1",
                                          "1",
                                          "   15266.00",
                                          "/home/bbs/wwiv/gfiles/",
                                          "/home/bbs/wwiv/data/",
                                          "20261222.log",
                                          "38400\r",
                                          "1",
                                          "Riverside Station",
                                          "Tomas Ekberg",
                                          "70320",
                                          "612",
                                          "150",
                                          "3",
                                          "2210",
                                          "17",
                                          "8N1",
                                          "38400",
                                          "1"};
  return Lines(lines, "\n");
}

class BbsRecipe : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    guide = Guide();
    ASSERT_FALSE(guide.empty());
    home.Write("tavo.bbs", "Encarta 97\r\n");
  }

  // The recipe's section of the guide, which must say `text` word for word.
  void ExpectInRecipe(const std::string& heading, const std::string& text) {
    const std::string recipe = Recipe(guide, heading);
    ASSERT_FALSE(recipe.empty()) << "the guide has no recipe " << heading;
    EXPECT_NE(recipe.find(text), std::string::npos) << "recipe " << heading << " no longer says:\n"
                                                    << text;
  }
  // The recipe's tavo.cfg lines, in the recipe as one block (indented as in a list item or
  // not), written as the home's tavo.cfg with the board's name.
  void RecipeConfig(const std::string& heading, const std::vector<std::string>& lines,
                    const std::string& indent = "") {
    std::string block;
    for (const std::string& l : lines)
      block += indent + l + "\n";
    ExpectInRecipe(heading, "```\n" + block + indent + "```");
    std::vector<std::string> cfg = lines;
    cfg.push_back("BBSNAME Test Board");
    home.Write("tavo.cfg", ConfigText(cfg));
  }
  // A file the BBS writes, directories made as needed.
  void BbsWrites(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(bbs.File(name)).parent_path());
    bbs.Write(name, bytes);
  }

  ChildOptions Options(const std::vector<std::string>& words) {
    EXPECT_GE(words.size(), 1u);
    ChildOptions o;
    o.program = words[0];
    o.args.assign(words.begin() + 1, words.end());
    o.cwd = bbs.Path();  // where the BBS runs its doors from; the wrapper goes home
    o.env = {"DISCORA_HOME=" + home.Path(),
             "KORVEX_CONSOLE=none",
             "KORVEX_MACHINE=",
             "KORVEX_LOG=" + home.File("door.log"),
             "KORVEX_SCREEN_DUMP=" + home.File("screen.txt"),
             "KORVEX_WATCH_DIR=" + home.File("watch")};
    o.stderrPath = home.File("stderr.txt");
    return o;
  }

  // The caller's socket handed down as descriptor `fd`.
  void StartOnSocket(const std::vector<std::string>& words, int fd) {
    FdPair p = MakeSocketPair();
    ChildOptions o = Options(words);
    o.passFds = {{fd, p.mine.get()}};
    door = std::make_unique<ChildProcess>(o);
    caller = std::move(p.theirs);
  }
  // The caller on standard input and output: a pty (`pty`) or a pair of pipes.
  void StartOnStdio(const std::vector<std::string>& words, bool pty) {
    ChildOptions o = Options(words);
    if (pty) {
      PtyPair t = MakePty();
      Fd slave(open(t.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
      o.passFds = {{0, slave.get()}, {1, slave.get()}};
      o.controllingTerminal = true;
      door = std::make_unique<ChildProcess>(o);
      caller = std::move(t.master);
    } else {
      PipeLine l = MakePipeLine();
      o.passFds = {{0, l.machineIn.get()}, {1, l.machineOut.get()}};
      door = std::make_unique<ChildProcess>(o);
      caller = std::move(l.callerIn);
      writeEnd = std::move(l.callerOut);
    }
  }
  // Nothing handed down: the BBS listens and the door connects (the caller is what connects).
  void StartConnecting(const std::vector<std::string>& words, int listener) {
    door = std::make_unique<ChildProcess>(Options(words));
    caller = AcceptWithin(listener, kBoundMs);
  }

  int WriteFd() const { return writeEnd.get() >= 0 ? writeEnd.get() : caller.get(); }

  // The caller answers the RIP probe and gets the screen.
  void ScreenUp(const std::string& board = "Test Board") {
    ASSERT_GE(caller.get(), 0) << home.Read("stderr.txt");
    bool answered = false;
    const uint64_t end = pc::MonotonicMs() + kBoundMs;
    while (got.find(kScreenEnd) == std::string::npos && pc::MonotonicMs() < end) {
      got += ReadFor(caller.get(), 20);
      if (!answered && got.find(kRipQuery) != std::string::npos) {
        answered = true;
        WriteAll(WriteFd(), kNotRip);
      }
    }
    ASSERT_NE(got.find(kScreenEnd), std::string::npos)
        << got << "\n"
        << home.Read("stderr.txt") << home.Read("door.log");
    EXPECT_NE(got.find(board), std::string::npos);
  }
  // A key from the caller ends the door with 0.
  void KeyEnds() {
    WriteAll(WriteFd(), "x");
    EXPECT_EQ(Ended(), 0) << home.Read("stderr.txt");
    log = home.Read("door.log");
    EXPECT_NE(log.find("end reason=key from=caller status=0"), std::string::npos) << log;
  }
  void CallThrough(const std::string& board = "Test Board") {
    ScreenUp(board);
    if (HasFatalFailure()) return;
    KeyEnds();
  }
  // The door's exit status once it has ended by itself, or -1.
  int Ended() {
    int status = -1;
    for (int waited = 0; waited < kBoundMs && status < 0; waited += 20) {
      if (door->Wait(20)) status = door->ExitCode();
      ReadFor(caller.get(), 0);
    }
    return status;
  }

  // Row 25 of the local screen at the end: the status line.
  std::string StatusLine() const {
    std::istringstream in(home.Read("screen.txt"));
    std::string row;
    for (int i = 0; i < 25 && std::getline(in, row); ++i) {
    }
    return row;
  }
  // Every line of the log names `node`, and the status line says it too.
  void ExpectNodeEverywhere(int node) {
    const std::vector<LogEntry> entries = ReadLogEntries(log);
    EXPECT_FALSE(entries.empty());
    for (const LogEntry& e : entries)
      EXPECT_EQ(e.node, node) << e.text;
    EXPECT_NE(StatusLine().find("Door Game - Node " + std::to_string(node)), std::string::npos)
        << StatusLine();
  }

  std::string guide;
  ScratchDir home;  // the door's home, /var/lib/discora in the guide
  ScratchDir bbs;   // the BBS's own directories
  std::unique_ptr<ChildProcess> door;
  Fd caller;
  Fd writeEnd;
  std::string got;  // what the caller received
  std::string log;
};

const std::vector<std::string> kDoor32Config = {"BBSTYPE DOOR32", "CHARSET AUTO", "RIPPROBE QUICK"};

TEST_F(BbsRecipe, SynchronetSocket) {
  const std::string line = "/usr/local/bin/discora-door --drop %f --node %# --socket %h";
  ExpectInRecipe("5.1 Synchronet", line);
  ExpectInRecipe("5.1 Synchronet", "| I/O Method | Socket, or Standard |");
  EXPECT_LE(line.size(), kSynchronetLongest);
  RecipeConfig("5.1 Synchronet", kDoor32Config);
  BbsWrites("node3/DOOR32.SYS", Lines(Door32Lines("2", "7", "Synchronet 3.22a", "45", 3), "\r\n"));
  StartOnSocket(CommandLine(line, {{"%f", bbs.File("node3/DOOR32.SYS")}, {"%#", "3"}, {"%h", "7"}}),
                7);
  CallThrough();
  EXPECT_NE(log.find("caller=\"IDA LIND\" line=fd:7 port=COM1"), std::string::npos) << log;
  ExpectNodeEverywhere(3);
}

struct StandardIoCase {
  const char* what;
  bool pty;
  bool doorSys;  // BBS Drop File Type DOOR.SYS rather than DOOR32.SYS
};

// In this mode Synchronet writes DOOR32.SYS with comm type 0 and handle -1.
TEST_F(BbsRecipe, SynchronetStandardIo) {
  const std::string line = "/usr/local/bin/discora-door --stdio --drop %f --node %#";
  ExpectInRecipe("5.1 Synchronet", line);
  ExpectInRecipe("5.1 Synchronet", "BBS Drop File Type DOOR.SYS with\n  `BBSTYPE DOORSYS` works");
  EXPECT_LE(line.size(), kSynchronetLongest);
  for (const StandardIoCase c :
       {StandardIoCase{"pty", true, false}, StandardIoCase{"pipes", false, false},
        StandardIoCase{"DOOR.SYS", false, true}}) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(home.File("door.log"));
    got.clear();
    writeEnd = Fd();
    std::string drop = "node2/DOOR32.SYS";
    if (c.doorSys) {
      home.Write("tavo.cfg", ConfigText({"BBSTYPE DOORSYS", "CHARSET AUTO", "RIPPROBE QUICK",
                                         "BBSNAME Test Board"}));
      drop = "node2/DOOR.SYS";
      BbsWrites(drop, DoorSysText(1, "Ida Lind", 45, "GR"));
    } else {
      RecipeConfig("5.1 Synchronet", kDoor32Config);
      BbsWrites(drop, Lines(Door32Lines("0", "-1", "Synchronet 3.22a", "45", 2), "\r\n"));
    }
    StartOnStdio(CommandLine(line, {{"%f", bbs.File(drop)}, {"%#", "2"}}), c.pty);
    CallThrough();
    EXPECT_NE(log.find("caller=\"IDA LIND\" line=stdio port=COM1"), std::string::npos) << log;
    ExpectNodeEverywhere(2);
    // Synchronet hands the door's standard error to the caller.
    EXPECT_EQ(home.Read("stderr.txt"), "");
  }
}

TEST_F(BbsRecipe, SynchronetStandardIoTellsTheCallerNothingOfARunTimeError) {
  const std::string line = "/usr/local/bin/discora-door --stdio --drop %f --node %#";
  ExpectInRecipe("5.1 Synchronet", line);
  RecipeConfig("5.1 Synchronet", kDoor32Config);
  std::filesystem::remove(home.File("tavo.bbs"));
  BbsWrites("node2/DOOR32.SYS", Lines(Door32Lines("0", "-1", "Synchronet 3.22a", "45", 2), "\r\n"));
  StartOnStdio(CommandLine(line, {{"%f", bbs.File("node2/DOOR32.SYS")}, {"%#", "2"}}), false);
  std::string sent;
  bool answered = false;
  int status = -1;
  for (int waited = 0; waited < kBoundMs && status < 0; waited += 20) {
    sent += ReadFor(caller.get(), 0);
    if (!answered && sent.find(kRipQuery) != std::string::npos) {
      answered = true;
      WriteAll(WriteFd(), kNotRip);
    }
    if (door->Wait(20)) status = door->ExitCode();
  }
  sent += ReadFor(caller.get(), 0);
  EXPECT_EQ(status, 2);
  const std::string report = "Runtime error 2: cannot open tavo.bbs (file not found)";
  EXPECT_EQ(home.Read("stderr.txt"), "");
  EXPECT_EQ(sent.find("Runtime error"), std::string::npos) << sent;
  EXPECT_NE(home.Read("screen.txt").find(report), std::string::npos) << home.Read("screen.txt");
  EXPECT_NE(home.Read("door.log").find("end reason=run-time-error detail=\"" + report),
            std::string::npos)
      << home.Read("door.log");
}

TEST_F(BbsRecipe, MysticWithDoor32Sys) {
  const std::string line = "/usr/local/bin/discora-door --drop %P --node %N --socket %H";
  ExpectInRecipe("5.2 Mystic", line);
  RecipeConfig("5.2 Mystic", kDoor32Config);
  BbsWrites("temp2/door32.sys", Lines(Door32Lines("2", "3", "Mystic 1.12 A48", "45", 2), "\r\n"));
  StartOnSocket(CommandLine(line, {{"%P", bbs.File("temp2")}, {"%N", "2"}, {"%H", "3"}}), 3);
  CallThrough();
  EXPECT_NE(log.find("caller=\"IDA LIND\" line=fd:3"), std::string::npos) << log;
  ExpectNodeEverywhere(2);
}

const std::string kEnigmaStdioArgs =
    R"(args: [ "--stdio", "--drop", "{dropFilePath}", "--node", "{node}" ])";
const std::vector<std::string> kEnigmaConfig = {"BBSTYPE DOOR32", "CHARSET AUTO", "RIPPROBE QUICK",
                                                "MAXTIME 10"};

// ENiGMA writes DOOR32.SYS in lower case, with socket -1 and a fixed 546 minutes, in both modes.
std::string EnigmaDoor32(int node) {
  return Lines(Door32Lines("2", "-1", "ENiGMA 0.5", "546", node), "\r\n");
}

TEST_F(BbsRecipe, EnigmaStandardIo) {
  const std::string entry = "      config: {\n          name: Discora\n";
  ExpectInRecipe("5.3 ENiGMA½", "      module: abracadabra\n" + entry);
  ExpectInRecipe("5.3 ENiGMA½",
                 "          dropFileType: DOOR32\n"
                 "          cmd: /usr/local/bin/discora-door\n"
                 "          " +
                     kEnigmaStdioArgs +
                     "\n"
                     "          io: stdio\n"
                     "          encoding: utf8\n");
  RecipeConfig("5.3 ENiGMA½", kEnigmaConfig);
  BbsWrites("drop/node1/door32.sys", EnigmaDoor32(1));
  // ENiGMA runs a stdio door on a pty.
  StartOnStdio(EnigmaArgs(kEnigmaStdioArgs,
                          {{"{dropFilePath}", bbs.File("drop/node1/door32.sys")}, {"{node}", "1"}}),
               true);
  CallThrough();
  EXPECT_NE(log.find("line=stdio port=COM1"), std::string::npos) << log;
  ExpectNodeEverywhere(1);
  // MAXTIME, not the 546 minutes: 10:00, or a second or two less.
  EXPECT_TRUE(std::regex_search(StatusLine(), std::regex(" (10:00|9:5\\d) "))) << StatusLine();
}

TEST_F(BbsRecipe, EnigmaSocket) {
  const std::string args =
      R"(args: [ "--connect", "localhost:{srvPort}", "--drop", "{dropFilePath}", "--node", "{node}" ])";
  ExpectInRecipe("5.3 ENiGMA½", args + "\n          io: socket");
  RecipeConfig("5.3 ENiGMA½", kEnigmaConfig);
  BbsWrites("drop/node4/door32.sys", EnigmaDoor32(4));
  int port = 0;
  Fd listener = ListenLoopback("127.0.0.1", port);
  ASSERT_GE(listener.get(), 0);
  StartConnecting(EnigmaArgs(args, {{"{srvPort}", std::to_string(port)},
                                    {"{dropFilePath}", bbs.File("drop/node4/door32.sys")},
                                    {"{node}", "4"}}),
                  listener.get());
  CallThrough();
  EXPECT_NE(log.find("line=connect:localhost:" + std::to_string(port)), std::string::npos) << log;
  ExpectNodeEverywhere(4);
}

// The entry with io: stdio, but the door started without --stdio: nothing tells the door where
// the caller is, and it says so.
TEST_F(BbsRecipe, EnigmaWithoutALineSaysWhy) {
  const std::string said =
      "COM1: DOOR32.SYS names no line (handle -1): start the door with --stdio or --connect";
  ExpectInRecipe("5.3 ENiGMA½",
                 "`COM1: DOOR32.SYS names no line (handle -1): start the door\n"
                 "with --stdio or --connect`");
  RecipeConfig("5.3 ENiGMA½", kEnigmaConfig);
  BbsWrites("drop/node1/door32.sys", EnigmaDoor32(1));
  StartOnStdio(EnigmaArgs(R"(args: [ "--drop", "{dropFilePath}", "--node", "{node}" ])",
                          {{"{dropFilePath}", bbs.File("drop/node1/door32.sys")}, {"{node}", "1"}}),
               true);
  EXPECT_EQ(Ended(), 0);
  const std::string logText = home.Read("door.log");
  EXPECT_NE(logText.find(said), std::string::npos) << logText;
  EXPECT_NE(logText.find("end reason=carrier"), std::string::npos) << logText;
  std::string screen = home.Read("screen.txt");
  // The message wraps at column 80 on the local screen.
  EXPECT_NE(screen.find(said.substr(0, 80) + "\n" + said.substr(80)), std::string::npos) << screen;
}

TEST_F(BbsRecipe, Wwiv5WithChainTxt) {
  const std::string line = "/usr/local/bin/discora-door --drop %C --node %N --socket %H";
  ExpectInRecipe("5.4 WWIV 5", "  " + line);
  ExpectInRecipe("5.4 WWIV 5", "`E) Exec Mode` stays \"DOOR32 (Socket)\"");
  EXPECT_LE(line.size(), kWwivLongest);
  RecipeConfig("5.4 WWIV 5", {"BBSTYPE WWIV", "CHARSET AUTO", "RIPPROBE QUICK"}, "  ");
  BbsWrites("temp3/chain.txt", WwivChainTxt());
  StartOnSocket(CommandLine(line, {{"%C", bbs.File("temp3/chain.txt")}, {"%N", "3"}, {"%H", "4"}}),
                4);
  ScreenUp("Riverside Station");  // the board's name from CHAIN.TXT
  ASSERT_FALSE(HasFatalFailure());
  // The node's watch socket is node 3's, and korvex-watch lists the door as node 3.
  EXPECT_TRUE(std::filesystem::exists(home.File("watch/node3.sock")));
  ChildOptions watch;
  watch.program = "korvex-watch";
  watch.args = {"-d", home.File("watch")};
  watch.stdoutPath = home.File("list.txt");
  ChildProcess list(watch);
  ASSERT_TRUE(list.Wait(kBoundMs));
  EXPECT_TRUE(std::regex_search(home.Read("list.txt"),
                                std::regex("\n +3 +" + std::to_string(door->pid()) + " ")))
      << home.Read("list.txt");
  KeyEnds();
  EXPECT_NE(log.find("board=WWIV drop=\"" + bbs.File("temp3/chain.txt") +
                     "\" caller=\"LENA HOVDE\" line=fd:4 port=COM1 speed=38400"),
            std::string::npos)
      << log;
  ExpectNodeEverywhere(3);
  // 15266 seconds: 254 minutes and some.
  EXPECT_TRUE(std::regex_search(StatusLine(), std::regex(" 25[34]:\\d\\d "))) << StatusLine();
}

// WWIV on Linux writes DOOR32.SYS with comm type 0, the socket on line 2, the seconds left on
// line 9, and LF line ends.
TEST_F(BbsRecipe, Wwiv5WithDoor32Sys) {
  const std::string line = "/usr/local/bin/discora-door --drop %E --node %N --socket %H";
  ExpectInRecipe("5.4 WWIV 5", "  " + line);
  EXPECT_LE(line.size(), kWwivLongest);
  RecipeConfig("5.4 WWIV 5", {"BBSTYPE DOOR32", "CHARSET AUTO", "RIPPROBE QUICK", "MAXTIME 60"},
               "  ");
  BbsWrites("temp5/door32.sys", Lines(Door32Lines("0", "4", "WWIV 5.9", "15266", 5), "\n"));
  StartOnSocket(CommandLine(line, {{"%E", bbs.File("temp5/door32.sys")}, {"%N", "5"}, {"%H", "4"}}),
                4);
  CallThrough();
  EXPECT_NE(log.find("board=DOOR32 drop=\"" + bbs.File("temp5/door32.sys") +
                     "\" caller=\"IDA LIND\" line=fd:4 port=COM1"),
            std::string::npos)
      << log;
  ExpectNodeEverywhere(5);
  EXPECT_TRUE(std::regex_search(StatusLine(), std::regex(" (60:00|59:5\\d) "))) << StatusLine();
}

TEST_F(BbsRecipe, TalismanNodeSocket) {
  const std::string line = "/usr/local/bin/discora-door --drop-dir /home/bbs/talisman/temp/{node}";
  ExpectInRecipe("5.5 Talisman", line);
  RecipeConfig("5.5 Talisman", kDoor32Config);
  BbsWrites("talisman/temp/2/door32.sys",
            Lines(Door32Lines("2", "3", "Talisman v0.49", "45", 2), "\r\n"));
  // Talisman adds NODE and SOCKET after the command; the directory is this board's.
  std::vector<std::string> words =
      CommandLine(line, {{"/home/bbs/talisman/temp", bbs.File("talisman/temp")}});
  words.push_back("2");
  words.push_back("3");
  StartOnSocket(words, 3);
  CallThrough();
  EXPECT_NE(log.find("caller=\"IDA LIND\" line=fd:3"), std::string::npos) << log;
  ExpectNodeEverywhere(2);
}

}  // namespace
