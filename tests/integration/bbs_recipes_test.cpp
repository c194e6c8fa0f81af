// The recipes of the sysop's guide, run as written: each door entry's command line, copied here
// and checked to be in the guide word for word, with the placeholders filled in as that BBS
// fills them; the drop file that BBS writes where it writes it; and the caller where that BBS
// puts it (the inherited socket, standard input and output, or a port the BBS listens on). The
// caller gets the screen and a key ends the door with status 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "tests/integration/door_run.h"
#include "tests/pc/line_peer.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string kRipQuery = "\x1B[!";
const std::string kNotRip = "xRIPxxxxxxxxxx";
const std::string kScreenEnd = "\x1B[21;33f";
// Generous bounds for what happens at once; they only keep a broken door from hanging the test.
constexpr int kBoundMs = 15000;
constexpr const char* kInstalled = "/usr/local/bin/discora-door";

std::string Guide() {
  std::ifstream in(std::string(KORVEX_SOURCE_DIR) + "/docs/sysop-guide.md", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

std::string Door32(int commType, int handle, const std::string& bbs, int node) {
  return ConfigText({std::to_string(commType), std::to_string(handle), "115200", bbs, "12",
                     "Ida Lind", "idal", "50", "45", "1", std::to_string(node)});
}

std::string LfOnly(std::string text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

class BbsRecipe : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    guide = Guide();
    ASSERT_FALSE(guide.empty());
    home.Write("tavo.bbs", "Encarta 97\r\n");
  }

  void BoardType(const std::string& word) {
    home.Write("tavo.cfg", ConfigText({"BBSTYPE " + word, "BBSNAME Test Board"}));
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
    o.env = {"DISCORA_HOME=" + home.Path(), "KORVEX_CONSOLE=none",
             "KORVEX_MACHINE=", "KORVEX_LOG=" + home.File("door.log")};
    o.stderrPath = home.File("stderr.txt");
    return o;
  }

  // The caller's socket handed down as descriptor 3.
  void StartOnSocket3(const std::vector<std::string>& words) {
    FdPair p = MakeSocketPair();
    ChildOptions o = Options(words);
    o.passFds = {{3, p.mine.get()}};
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

  // The caller answers the RIP probe, gets the screen, presses a key; the door ends with 0.
  void CallThrough(const std::string& board = "Test Board") {
    ASSERT_GE(caller.get(), 0) << home.Read("stderr.txt");
    std::string got;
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
    WriteAll(WriteFd(), "x");
    int status = -1;
    for (int waited = 0; waited < kBoundMs && status < 0; waited += 20) {
      if (door->Wait(20)) status = door->ExitCode();
      ReadFor(caller.get(), 0);
    }
    EXPECT_EQ(status, 0) << home.Read("stderr.txt");
    log = home.Read("door.log");
  }

  void ExpectInGuide(const std::string& text) {
    EXPECT_NE(guide.find(text), std::string::npos) << "the guide no longer says: " << text;
  }

  std::string guide;
  ScratchDir home;  // the door's home, /var/lib/discora in the guide
  ScratchDir bbs;   // the BBS's own directories
  std::unique_ptr<ChildProcess> door;
  Fd caller;
  Fd writeEnd;
  std::string log;
};

TEST_F(BbsRecipe, SynchronetSocketMode) {
  const std::string line = "/usr/local/bin/discora-door --drop %n --node %# --socket %h";
  ExpectInGuide(line);
  BoardType("DOOR32");
  BbsWrites("node3/DOOR32.SYS", Door32(2, 3, "Synchronet 3.19", 3));
  StartOnSocket3(CommandLine(line, {{"%n", bbs.File("node3/")}, {"%#", "3"}, {"%h", "3"}}));
  CallThrough();
  EXPECT_NE(log.find("caller=\"IDA LIND\" line=fd:3 port=COM1"), std::string::npos) << log;
  EXPECT_NE(log.find("node 3 "), std::string::npos) << log;
}

TEST_F(BbsRecipe, SynchronetStandardIoMode) {
  const std::string line = "/usr/local/bin/discora-door --stdio --drop %n --node %#";
  ExpectInGuide(line);
  BoardType("DOOR32");
  // The file still names a socket, which the door has not got: the wiring wins.
  BbsWrites("node1/DOOR32.SYS", Door32(2, 9, "Synchronet 3.19", 1));
  StartOnStdio(CommandLine(line, {{"%n", bbs.File("node1/")}, {"%#", "1"}}), true);
  CallThrough();
  EXPECT_NE(log.find("line=stdio port=COM1"), std::string::npos) << log;
}

TEST_F(BbsRecipe, MysticWithDoor32Sys) {
  const std::string line = "/usr/local/bin/discora-door --drop %P --node %N --socket %H";
  ExpectInGuide(line);
  BoardType("DOOR32");
  BbsWrites("temp2/door32.sys", Door32(2, 3, "Mystic 1.12 A48", 2));
  StartOnSocket3(CommandLine(line, {{"%P", bbs.File("temp2")}, {"%N", "2"}, {"%H", "3"}}));
  CallThrough();
  EXPECT_NE(log.find("caller=\"IDA LIND\" line=fd:3"), std::string::npos) << log;
  EXPECT_NE(log.find("node 2 "), std::string::npos) << log;
}

TEST_F(BbsRecipe, EnigmaStandardIoMode) {
  const std::string args = R"(args: [ "--stdio", "--drop", "{dropFilePath}", "--node", "{node}" ])";
  ExpectInGuide(args);
  ExpectInGuide("io: stdio");
  BoardType("DOOR32");
  BbsWrites("drop/node1/DOOR32.SYS", Door32(2, 9, "ENiGMA 0.0.14", 1));
  StartOnStdio(
      EnigmaArgs(args, {{"{dropFilePath}", bbs.File("drop/node1/DOOR32.SYS")}, {"{node}", "1"}}),
      false);
  CallThrough();
  EXPECT_NE(log.find("line=stdio"), std::string::npos) << log;
}

TEST_F(BbsRecipe, EnigmaSocketMode) {
  const std::string args =
      R"(args: [ "--connect", "localhost:{srvPort}", "--drop", "{dropFileDir}", "--node", "{node}" ])";
  ExpectInGuide(args);
  ExpectInGuide("io: socket");
  BoardType("DOOR32");
  BbsWrites("drop/node4/DOOR32.SYS", Door32(2, 9, "ENiGMA 0.0.14", 4));
  int port = 0;
  Fd listener = ListenLoopback("127.0.0.1", port);
  ASSERT_GE(listener.get(), 0);
  StartConnecting(EnigmaArgs(args, {{"{srvPort}", std::to_string(port)},
                                    {"{dropFileDir}", bbs.File("drop/node4")},
                                    {"{node}", "4"}}),
                  listener.get());
  CallThrough();
  EXPECT_NE(log.find("line=connect:localhost:" + std::to_string(port)), std::string::npos) << log;
}

TEST_F(BbsRecipe, Wwiv5WithChainTxt) {
  const std::string line = "/usr/local/bin/discora-door --drop %C --socket %H";
  ExpectInGuide(line);
  BoardType("WWIV");
  std::ifstream in(std::string(KORVEX_SOURCE_DIR) + "/tests/fixtures/dropfiles/CHAIN.TXT",
                   std::ios::binary);
  BbsWrites("temp1/chain.txt", LfOnly(std::string(std::istreambuf_iterator<char>(in), {})));
  BbsWrites("temp1/door32.sys", Door32(2, 3, "WWIV 5.7", 1));
  StartOnSocket3(CommandLine(line, {{"%C", bbs.File("temp1/chain.txt")}, {"%H", "3"}}));
  CallThrough("Riverside Station");  // the board's name from CHAIN.TXT
  EXPECT_NE(log.find("board=WWIV drop=\"" + bbs.File("temp1/chain.txt") +
                     "\" caller=\"LENA HOVDE\" line=fd:3"),
            std::string::npos)
      << log;
}

TEST_F(BbsRecipe, Wwiv5WithDoor32Sys) {
  const std::string line = "/usr/local/bin/discora-door --drop-dir %C --socket %H";
  ExpectInGuide(line);
  BoardType("DOOR32");
  BbsWrites("temp1/chain.txt", "1\nLENA HOVDE\n");
  BbsWrites("temp1/door32.sys", Door32(2, 3, "WWIV 5.7", 5));
  StartOnSocket3(CommandLine(line, {{"%C", bbs.File("temp1/chain.txt")}, {"%H", "3"}}));
  CallThrough();
  EXPECT_NE(log.find("board=DOOR32 drop=\"" + bbs.File("temp1/door32.sys") +
                     "\" caller=\"IDA LIND\" line=fd:3"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("node 5 "), std::string::npos) << log;
}

TEST_F(BbsRecipe, TalismanNodeSocket) {
  const std::string line = "/usr/local/bin/discora-door --drop-dir /home/bbs/talisman/temp/{node}";
  ExpectInGuide(line);
  BoardType("DOOR32");
  BbsWrites("talisman/temp/2/door32.sys", Door32(2, 3, "Talisman v0.49", 2));
  // Talisman adds NODE and SOCKET after the command; the directory is this board's.
  std::vector<std::string> words =
      CommandLine(line, {{"/home/bbs/talisman/temp", bbs.File("talisman/temp")}});
  words.push_back("2");
  words.push_back("3");
  StartOnSocket3(words);
  CallThrough();
  EXPECT_NE(log.find("caller=\"IDA LIND\" line=fd:3"), std::string::npos) << log;
  EXPECT_NE(log.find("node 2 "), std::string::npos) << log;
}

}  // namespace
