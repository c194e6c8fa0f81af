// showdisc on the lines Linux BBSes really hand over: the caller's pty as standard input and
// output ("stdio" doors), the caller's socket as standard input and as fd:N at once, a drop file
// that makes the call local on the caller's terminal. The caller's keys are keys and nothing
// more, nothing of the door's own reaches the caller, and every descriptor comes back as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/integration/door_run.h"
#include "tests/pc/line_peer.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace {

constexpr std::string_view kRipQuery = "\x1B[!";
constexpr std::string_view kNotRip = "xRIPxxxxxxxxxx";
// The last thing the door sends before it waits for the key: the cursor to the prompt.
constexpr std::string_view kScreenEnd = "\x1B[21;33f";
// Generous bounds for things that happen at once; they only keep a broken door from hanging
// the test.
constexpr int kScreenBoundMs = 15000;
constexpr int kEndBoundMs = 3000;

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// A node directory the door runs in, and the door itself, with the caller on a pty or a socket.
class Call {
 public:
  Call() {
    signal(SIGPIPE, SIG_IGN);
    node.Write("tavo.cfg", ConfigText({"BBSTYPE DOORSYS", "BBSNAME Test Board"}));
    node.Write("tavo.bbs", "Encarta 97\r\n");
    node.Write("DOOR.SYS", DoorSysText(1, "JOHN SMITH", 60, "GR"));
  }

  // The caller on a pty that is the door's standard input, output and error, one open file as
  // a BBS hands it over, and its controlling terminal.
  void OnPty(std::vector<std::string> env) {
    pty_ = MakePty();
    slave_ = Fd(open(pty_.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_GE(slave_.get(), 0);
    ASSERT_EQ(tcgetattr(pty_.master.get(), &before), 0);
    flagsBefore = fcntl(slave_.get(), F_GETFL);
    ChildOptions o = Options(std::move(env));
    o.passFds = {{0, slave_.get()}, {1, slave_.get()}, {2, slave_.get()}};
    o.controllingTerminal = true;
    door_ = std::make_unique<ChildProcess>(o);
    caller_ = pty_.master.get();
  }

  // The caller on one socket that is the door's standard input and output (`stdio`), or its
  // standard input and descriptor 3 at once (`fd:3`); standard error goes to a file.
  void OnSocket(std::vector<std::string> env, bool alsoDescriptor3) {
    FdPair p = MakeSocketPair();
    mine_ = std::move(p.mine);
    theirs_ = std::move(p.theirs);
    flagsBefore = fcntl(mine_.get(), F_GETFL);
    ChildOptions o = Options(std::move(env));
    o.stderrPath = node.File("stderr.txt");
    o.passFds = {{0, mine_.get()}};
    o.passFds.push_back({alsoDescriptor3 ? 3 : 1, mine_.get()});
    door_ = std::make_unique<ChildProcess>(o);
    caller_ = theirs_.get();
    fcntl(caller_, F_SETFL, O_NONBLOCK);
  }

  // No caller at all: standard input from `stdinPath`, no port wired.
  void Alone(std::vector<std::string> env, const std::string& stdinPath) {
    ChildOptions o = Options(std::move(env));
    o.stdinPath = stdinPath;
    o.stderrPath = node.File("stderr.txt");
    for (int port = 1; port <= 4; ++port)
      o.env.push_back("KORVEX_COM" + std::to_string(port) + "=none");
    door_ = std::make_unique<ChildProcess>(o);
    int none[2];
    if (pipe(none) == 0) {
      // Something to poll that never speaks.
      close(none[1]);
      caller_ = none[0];
    }
  }

  // Reads what the caller receives until `marker` came (true) or the bound passed, answering
  // the RIP query as a terminal that is no RIP terminal does.
  bool ReceiveUntil(std::string_view marker, int boundMs = kScreenBoundMs) {
    for (int waited = 0; waited <= boundMs; waited += 10) {
      if (received.find(marker) != std::string::npos) return true;
      Pump(10);
    }
    return received.find(marker) != std::string::npos;
  }
  void Pump(int waitMs) {
    pollfd p{caller_, POLLIN, 0};
    if (poll(&p, 1, waitMs) > 0) {
      char buffer[8192];
      const ssize_t n = read(caller_, buffer, sizeof buffer);
      if (n > 0) received.append(buffer, static_cast<size_t>(n));
    }
    if (!answered_ && received.find(kRipQuery) != std::string::npos) {
      answered_ = true;
      Types(kNotRip);
    }
  }
  void Types(std::string_view bytes) { (void)!write(caller_, bytes.data(), bytes.size()); }

  // The door's exit status, or -1 when it is still running after the bound.
  int WaitForExit(int boundMs = kEndBoundMs) {
    for (int waited = 0; waited <= boundMs; waited += 10) {
      if (door_->Wait(10)) {
        Pump(0);
        return door_->ExitCode();
      }
      Pump(0);
    }
    return -1;
  }
  void Signal(int sig) { door_->Signal(sig); }

  termios SettingsNow() const {
    termios t{};
    tcgetattr(pty_.master.get(), &t);
    return t;
  }
  int FlagsNow() const { return fcntl(slave_.get() >= 0 ? slave_.get() : mine_.get(), F_GETFL); }

  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    const std::string log = node.Read("door.log");
    size_t at = 0;
    while (at < log.size()) {
      const size_t end = log.find('\n', at);
      if (end == std::string::npos) break;
      lines.push_back(log.substr(at, end - at));
      at = end + 1;
    }
    return lines;
  }
  bool Logged(std::string_view text) const {
    for (const std::string& l : LogLines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  ScratchDir node;
  std::string received;
  termios before{};
  int flagsBefore = -1;

 private:
  ChildOptions Options(std::vector<std::string> env) const {
    ChildOptions o;
    o.program = "showdisc";
    o.cwd = node.Path();
    o.env = {"KORVEX_SCREEN_DUMP=" + node.File("screen.txt"),
             "KORVEX_LOG=" + node.File("door.log"),
             "KORVEX_MACHINE=",
             "KORVEX_COM1=",
             "KORVEX_COM2=",
             "KORVEX_COM3=",
             "KORVEX_COM4=",
             "KORVEX_CONSOLE="};
    o.env.insert(o.env.end(), env.begin(), env.end());
    return o;
  }

  PtyPair pty_;
  Fd slave_;
  Fd mine_, theirs_;
  int caller_ = -1;
  bool answered_ = false;
  std::unique_ptr<ChildProcess> door_;
};

// Every end of a call on a pty wired `stdio`: the pty's settings and flags after it equal those
// before it.
struct PtyEnd {
  const char* name;
  bool discFile;
  void (*end)(Call&);
  int status;
};

void PrintTo(const PtyEnd& e, std::ostream* os) {
  *os << e.name;
}

class PtyLine : public ::testing::TestWithParam<PtyEnd> {};

TEST_P(PtyLine, IsRawWhileTheDoorRunsAndComesBackAsItWas) {
  Call call;
  if (!GetParam().discFile) unlink(call.node.File("tavo.bbs").c_str());
  call.OnPty({"KORVEX_COM1=stdio", "KORVEX_CONSOLE=none"});
  if (GetParam().discFile) {
    ASSERT_TRUE(call.ReceiveUntil(kScreenEnd)) << call.received.size() << " bytes came";
    const termios during = call.SettingsNow();
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(during.c_iflag & (ICRNL | IXON | IXOFF), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
  }
  GetParam().end(call);
  EXPECT_EQ(call.WaitForExit(), GetParam().status);
  EXPECT_TRUE(SameSettings(call.SettingsNow(), call.before));
  EXPECT_EQ(call.FlagsNow(), call.flagsBefore) << "the BBS's next read must block again";
}

INSTANTIATE_TEST_SUITE_P(
    Ends, PtyLine,
    ::testing::Values(PtyEnd{"key", true, [](Call& c) { c.Types("x"); }, 0},
                      PtyEnd{"carrier", true, [](Call& c) { c.Signal(SIGHUP); }, 0},
                      PtyEnd{"sigterm", true, [](Call& c) { c.Signal(SIGTERM); }, 128 + SIGTERM},
                      PtyEnd{"sigquit", true, [](Call& c) { c.Signal(SIGQUIT); }, 128 + SIGQUIT},
                      PtyEnd{"runtime_error", false, [](Call& c) { c.ReceiveUntil("never", 1500); },
                             2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PtyCall, OneKeyWithoutEnterEndsTheDoorAndNothingIsEchoed) {
  Call call;
  call.OnPty({"KORVEX_COM1=stdio", "KORVEX_CONSOLE=none"});
  ASSERT_TRUE(call.ReceiveUntil(kScreenEnd));
  const size_t screenEnd = call.received.size();
  call.Types("x");
  EXPECT_EQ(call.WaitForExit(), 0);
  EXPECT_EQ(call.received.find('x', screenEnd), std::string::npos) << "the key was echoed";
  EXPECT_TRUE(call.Logged("end reason=key from=caller status=0"));
}

TEST(PtyCall, TheCallersCtrlCAndCtrlBackslashAreKeys) {
  for (const char* key : {"\x03", "\x1C"}) {
    Call call;
    call.OnPty({"KORVEX_COM1=stdio", "KORVEX_CONSOLE=none"});
    ASSERT_TRUE(call.ReceiveUntil(kScreenEnd));
    call.Types(key);
    EXPECT_EQ(call.WaitForExit(), 0) << "a signal instead of a key";
    EXPECT_TRUE(call.Logged("end reason=key from=caller"));
  }
}

TEST(PtyCall, WiringWordsInAnyCase) {
  for (const char* word : {"STDIO", "Stdio"}) {
    SCOPED_TRACE(word);
    Call call;
    call.OnPty({std::string("KORVEX_COM1=") + word, "KORVEX_CONSOLE=NONE"});
    ASSERT_TRUE(call.ReceiveUntil(kScreenEnd));
    call.Types("x");
    EXPECT_EQ(call.WaitForExit(), 0);
  }
}

TEST(PtyCall, AMissingTitleFileEndsWithItsErrorAndTheCallerNeverSeesIt) {
  Call call;
  unlink(call.node.File("tavo.bbs").c_str());
  call.OnPty({"KORVEX_COM1=stdio", "KORVEX_CONSOLE=none"});
  EXPECT_EQ(call.WaitForExit(10000), 2);
  EXPECT_EQ(call.received.find("Runtime error"), std::string::npos) << call.received;
  EXPECT_EQ(call.received.find("tavo.bbs"), std::string::npos);
  EXPECT_NE(call.node.Read("screen.txt").find("Runtime error 2: cannot open tavo.bbs"),
            std::string::npos);
  EXPECT_TRUE(call.Logged(
      "end reason=run-time-error detail=\"Runtime error 2: cannot open tavo.bbs (file not found)\""
      " status=2"));
}

TEST(PtyCall, ComZeroMakesALocalCallOnTheCallersTerminal) {
  Call call;
  call.node.Write("DOOR.SYS", DoorSysText(0, "JOHN SMITH", 60, "GR"));
  call.OnPty({"KORVEX_COM1=stdio"});
  // The local screen, drawn for a terminal, status line and all.
  ASSERT_TRUE(call.ReceiveUntil("Encarta 97"));
  ASSERT_TRUE(call.ReceiveUntil("Another Korvex 7.0 Door Game - Node 1"));
  EXPECT_NE(call.received.find("JOHN SMITH"), std::string::npos);
  call.Types("\r");
  EXPECT_EQ(call.WaitForExit(), 0);
  EXPECT_TRUE(SameSettings(call.SettingsNow(), call.before));
  EXPECT_TRUE(call.Logged("line=local"));
}

TEST(SocketCall, TheCallerOnStandardInputAndFd3IsNeverTheSysop) {
  // F7 and F10 in the encoding of a terminal, from the caller: bytes on the line, no sysop keys.
  for (const char* word : {"fd:3", "FD:3"}) {
    SCOPED_TRACE(word);
    Call call;
    call.OnSocket({std::string("KORVEX_COM1=") + word, "KORVEX_CONSOLE=none"}, true);
    ASSERT_TRUE(call.ReceiveUntil(kScreenEnd));
    call.Types("\x1B[18~\x1B[21~");
    EXPECT_EQ(call.WaitForExit(), 0);
    EXPECT_EQ(call.received.find("The SYSOP has terminated the game"), std::string::npos);
    EXPECT_TRUE(call.Logged("end reason=key from=caller status=0"));
    const std::string screen = call.node.Read("screen.txt");
    EXPECT_EQ(screen.find("64:"), std::string::npos) << "five minutes were added";
  }
}

TEST(SocketCall, StandardInputAndOutputOnOneSocketAreBlockingAgainAfterTheEnd) {
  Call call;
  call.OnSocket({"KORVEX_COM1=stdio", "KORVEX_CONSOLE=none"}, false);
  ASSERT_TRUE(call.ReceiveUntil(kScreenEnd));
  call.Types("x");
  EXPECT_EQ(call.WaitForExit(), 0);
  EXPECT_EQ(call.FlagsNow(), call.flagsBefore);
}

// A port nobody named takes standard input and output for its caller when it opens; from then
// on nothing of the door's goes to standard error, which the BBS may hand to the caller too.
TEST(SocketCall, OnceTheCallerHasStandardInputAndOutputNothingGoesToStandardError) {
  Call call;
  call.node.Write("tavo.cfg", ConfigText({"BBSTYPE DOORSYS", "BBSNAME Test Board"}));
  unlink(call.node.File("tavo.bbs").c_str());
  call.OnSocket({"KORVEX_CONSOLE=none"}, false);
  EXPECT_EQ(call.WaitForExit(kScreenBoundMs), 2);
  EXPECT_EQ(call.node.Read("stderr.txt"), "");
  EXPECT_EQ(call.received.find("Runtime error"), std::string::npos) << call.received;
  EXPECT_TRUE(call.Logged("line=stdio port=COM1"));
  EXPECT_TRUE(
      call.Logged("end reason=run-time-error detail=\"Runtime error 2: cannot open tavo.bbs"));
}

TEST(SocketCall, TheTraceLeavesStandardErrorWhenTheCallerTakesIt) {
  Call call;
  call.OnSocket({"KORVEX_CONSOLE=none", "KORVEX_LOG=", "KORVEX_TRACE=line"}, false);
  ASSERT_TRUE(call.ReceiveUntil(kScreenEnd));
  call.Types("x");
  EXPECT_EQ(call.WaitForExit(), 0);
  const std::string stderrText = call.node.Read("stderr.txt");
  // Before the port opened standard input was nobody's yet.
  EXPECT_NE(stderrText.find("line COM1 wired to stdio"), std::string::npos) << stderrText;
  EXPECT_EQ(stderrText.find("line COM1 open"), std::string::npos) << stderrText;
  EXPECT_EQ(stderrText.find("line COM1 close"), std::string::npos) << stderrText;
}

TEST(SocketCall, AWiringMistakeIsReportedAndTheDoorEnds) {
  Call call;
  call.OnSocket({"KORVEX_COM1=stdin", "KORVEX_CONSOLE=none"}, true);
  EXPECT_EQ(call.WaitForExit(10000), 0);
  const std::string text =
      "COM1: cannot use \"stdin\": expected stdio, fd:N, fd:N,telnet, tcp:HOST:PORT, "
      "connect:HOST:PORT, a device path or none";
  EXPECT_NE(call.node.Read("stderr.txt").find(text), std::string::npos)
      << call.node.Read("stderr.txt");
  EXPECT_TRUE(call.Logged(text));
  EXPECT_NE(call.node.Read("screen.txt").find("COM1: cannot use"), std::string::npos);
  EXPECT_EQ(call.received.find("cannot use"), std::string::npos);
}

// The "native door" on a pty as a BBS starts it, with socat in the BBS's place: a TCP caller,
// socat's pty as the door's standard input, output and error and its controlling terminal.
TEST(SocatPty, ANativeDoorOnAPtyTakesOneKeyFromItsCaller) {
  if (access("/usr/bin/socat", X_OK) != 0) GTEST_SKIP() << "socat is not installed";
  Call call;
  const int port = FreeLoopbackPort();
  ChildOptions o;
  o.program = "/usr/bin/socat";
  o.cwd = call.node.Path();
  o.args = {"TCP-LISTEN:" + std::to_string(port) + ",reuseaddr,bind=127.0.0.1",
            "EXEC:" + BinPath("showdisc") + ",pty,setsid,ctty,stderr"};
  o.env = {"KORVEX_COM1=stdio", "KORVEX_CONSOLE=none",
           "KORVEX_MACHINE=", "KORVEX_LOG=" + call.node.File("door.log")};
  ChildProcess socat(o);
  Fd caller;
  for (int i = 0; i < 500 && caller.get() < 0; ++i) {
    caller = ConnectLoopback("127.0.0.1", port);
    if (caller.get() < 0) usleep(10000);
  }
  ASSERT_GE(caller.get(), 0);
  std::string got;
  bool answered = false;
  for (int waited = 0; waited < kScreenBoundMs && got.find(kScreenEnd) == std::string::npos;
       waited += 20) {
    got += ReadFor(caller.get(), 20);
    if (!answered && got.find(kRipQuery) != std::string::npos) {
      WriteAll(caller.get(), kNotRip);
      answered = true;
    }
  }
  ASSERT_NE(got.find(kScreenEnd), std::string::npos) << got.size() << " bytes came";
  const size_t screenEnd = got.size();
  WriteAll(caller.get(), "x");
  got += ReadFor(caller.get(), 5000, got.size() + 1000);  // until socat closes
  EXPECT_TRUE(socat.Wait(5000));
  EXPECT_EQ(got.find('x', screenEnd), std::string::npos) << "the key was echoed";
  EXPECT_TRUE(call.Logged("end reason=key from=caller status=0"));
}

// Nobody to press a key: no console, standard input at its end or a terminal that is not the
// console, and no caller. The key wait (the local logon's too) ends the run with a log line.
TEST(NoKeyboard, AHeadlessLocalRunEndsInsteadOfWaitingForEver) {
  struct Case {
    const char* what;
    const char* config;
    bool comZero;
    bool onPty;
  };
  for (const Case c : {Case{"local logon, input at its end", "BBSTYPE LOCAL", false, false},
                       Case{"local logon, input a terminal", "BBSTYPE LOCAL", false, true},
                       Case{"no BBSTYPE at all", "BBSNAME Quiet", false, false},
                       Case{"COM0: in DOOR.SYS", "BBSTYPE DOORSYS", true, false}}) {
    SCOPED_TRACE(c.what);
    Call call;
    call.node.Write("tavo.cfg", ConfigText({c.config}));
    if (c.comZero) call.node.Write("DOOR.SYS", DoorSysText(0, "JOHN SMITH", 60, "GR"));
    if (c.onPty)
      call.OnPty({"KORVEX_CONSOLE=none", "KORVEX_COM1=none", "KORVEX_COM2=none"});
    else
      call.Alone({"KORVEX_CONSOLE=none"}, "/dev/null");
    EXPECT_EQ(call.WaitForExit(kEndBoundMs), 0);
    EXPECT_TRUE(call.Logged("end reason=no-keyboard-no-caller status=0"));
    EXPECT_NE(call.node.Read("screen.txt").find("No keyboard and no caller"), std::string::npos);
  }
}

}  // namespace
