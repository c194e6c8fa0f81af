// showdisc on the sysop's real terminal (a tmux pane): the local logon, the disc screen with the
// status line, the sysop's keys, and the terminal given back as it was at every end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

#include "tests/pc/line_peer.h"
#include "tests/support/required_tool.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_pane.h"

namespace {

// Runs showdisc in a tmux pane, steers it with the sysop's keys or signals, and checks the
// picture, the exit status and the terminal's mode. The fixture's tavo.cfg makes a run local, and
// StartLocal takes such a run through the logon to the disc screen. The last test replaces that
// configuration and points COM1 at a loopback port, where TelnetCaller plays the remote side while
// the pane stays the sysop's. Files and options must be ready before a pane is constructed, since
// that starts the door.
const std::string kShowDisc = KORVEX_BIN_DIR "/showdisc";

class ShowdiscTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOL(TmuxPane::Available(), "tmux");
    dir.Write("tavo.bbs", "Encarta 97\r\n");
    dir.Write("tavo.cfg", "BBSTYPE LOCAL\r\nBBSNAME The Copper Kettle BBS\r\n");
    options.directory = dir.Path();
  }
  // Starts a local run and logs on as the sysop.
  std::unique_ptr<TmuxPane> StartLocal() {
    auto pane = std::make_unique<TmuxPane>(std::vector<std::string>{kShowDisc}, options);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function that
    // returns the pane cannot do.
    EXPECT_TRUE(pane->WaitForText("Local Logon"));
    // Enter on an empty line accepts the name the prompt offers, and the tests look for that name
    // on the status line.
    pane->SendKeys({"Enter"});
    EXPECT_TRUE(pane->WaitForText("Press [ENTER] To Return To The Copper Kettle BBS"));
    EXPECT_TRUE(pane->WaitForText("Another Korvex 7.0 Door Game - Node 1"));
    return pane;
  }
  ScratchDir dir;
  TmuxOptions options;
};

TEST_F(ShowdiscTerminal, ALocalRunDrawsTheScreenAndEndsOnAKey) {
  auto pane = StartLocal();
  const AnsiScreen s = pane->Screen();
  EXPECT_EQ(s.Row(2, 7, 3), "█▀▀") << "the frame's top on row 3 after the window scrolled";
  EXPECT_EQ(s.Row(23, 0, 26), "   Varnek Discora? 1.10   ");
  EXPECT_EQ(s.Attr(0, 23), 0x3A);
  EXPECT_EQ(s.Row(24, 0, 12), "DORAN MELKIS");
  EXPECT_EQ(s.Attr(0, 24), 0x17) << "the status line in light grey on blue";
  pane->Type("q");
  EXPECT_EQ(pane->WaitForExit(), 0);
  EXPECT_TRUE(pane->TerminalModeRestored());
}

TEST_F(ShowdiscTerminal, TheLocalLogonAsksForTheLastNameWhenOnlyOneIsTyped) {
  // The argument 2 comes back as the node number on the status line; the name typed in small
  // letters appears there in capitals.
  TmuxPane pane({kShowDisc, "2"}, options);
  ASSERT_TRUE(pane.WaitForText("Please enter your name below (or leave blank for DORAN MELKIS):"));
  const AnsiScreen logon = pane.Screen();
  EXPECT_EQ(logon.Row(1, 0, 33), "┌───────────────────────────────┐");
  EXPECT_EQ(logon.Row(2, 0, 33), "│          Local Logon          │");
  pane.Type("john");
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("Please enter your last name:"));
  pane.Type("smith");
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("Another Korvex 7.0 Door Game - Node 2"));
  EXPECT_EQ(pane.Screen().Row(24, 0, 10), "JOHN SMITH");
  pane.Type("q");
  EXPECT_EQ(pane.WaitForExit(), 0);
}

TEST_F(ShowdiscTerminal, F1ShowsTheHelpLineAndASecondF1BringsTheStatusLineBack) {
  auto pane = StartLocal();
  pane->SendKeys({"F1"});
  ASSERT_TRUE(pane->WaitForText(" F1=Help Toggel │ F2=Chat │ F7=+5Min │ F8=-5Min │ F10=Eject │"));
  pane->SendKeys({"F1"});
  ASSERT_TRUE(pane->WaitFor([&] { return pane->Screen().Row(24, 0, 12) == "DORAN MELKIS"; }));
  pane->SendKeys({"F7"});
  // The minutes left start at column 74. 124 after the key means 119 and some seconds before it,
  // so this holds only during the first minute of the call.
  ASSERT_TRUE(pane->WaitFor([&] { return pane->Screen().Row(24, 73, 3) == "124"; }))
      << "five minutes more: 124:59 or so";
  pane->Type("q");
  EXPECT_EQ(pane->WaitForExit(), 0);
}

TEST_F(ShowdiscTerminal, EveryEndGivesTheTerminalBack) {
  struct End {
    const char* name;
    std::function<void(TmuxPane&)> end;
    int status;
  };
  const End ends[] = {
      {"a key", [](TmuxPane& p) { p.Type("k"); }, 0},
      {"F10", [](TmuxPane& p) { p.SendKeys({"F10"}); }, 0},
      {"the chat's end",
       [](TmuxPane& p) {
         p.SendKeys({"F2"});
         // A failed ASSERT leaves only this lambda; the loop still goes on to wait for the exit.
         ASSERT_TRUE(p.WaitForText("The SYSOP wants to chat with you."));
         p.SendKeys({"Escape"});
       },
       0},
      {"SIGTERM", [](TmuxPane& p) { p.Signal(SIGTERM); }, 128 + SIGTERM},
      {"SIGHUP", [](TmuxPane& p) { p.Signal(SIGHUP); }, 128 + SIGHUP},
      {"Ctrl-C", [](TmuxPane& p) { p.SendKeys({"C-c"}); }, 128 + SIGINT},
  };
  for (const End& e : ends) {
    SCOPED_TRACE(e.name);
    auto pane = StartLocal();
    // Without a changed mode during the run, the check for a restored one would prove nothing.
    EXPECT_NE(pane->TerminalModeNow(), pane->TerminalModeBefore());
    e.end(*pane);
    EXPECT_EQ(pane->WaitForExit(), e.status);
    EXPECT_TRUE(pane->TerminalModeRestored());
    EXPECT_EQ(pane->Query("#{cursor_flag}"), "1");
  }
}

TEST_F(ShowdiscTerminal, StartUpErrorsAndTheTimeLimitGiveTheTerminalBackToo) {
  struct Case {
    const char* name;
    const char* config;  // nullptr: no tavo.cfg
    bool discFile;
    int status;
  };
  const Case cases[] = {
      {"missing configuration", nullptr, true, 0},
      {"missing tavo.bbs", "BBSTYPE LOCAL\r\n", false, 2},
      {"no time left", "BBSTYPE LOCAL\r\nMAXTIME 0\r\n", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's directory already holds both files, so each case builds its own with just the
    // files it names.
    ScratchDir node;
    if (c.config) node.Write("tavo.cfg", c.config);
    if (c.discFile) node.Write("tavo.bbs", "x\r\n");
    TmuxOptions o;
    o.directory = node.Path();
    TmuxPane pane({kShowDisc}, o);
    // Without a configuration the door ends before the logon; the other two cases end only after
    // it, so they need the Enter.
    if (c.config) {
      ASSERT_TRUE(pane.WaitForText("Local Logon"));
      pane.SendKeys({"Enter"});
    }
    EXPECT_EQ(pane.WaitForExit(), c.status);
    EXPECT_TRUE(pane.TerminalModeRestored());
  }
}

// A telnet caller on the loopback listener while the sysop watches in the pane.
class TelnetCaller {
 public:
  bool Connect(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // 200 tries with 25 ms between them give the listener about five seconds to come up.
    for (int i = 0; i < 200; ++i) {
      if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
      usleep(25000);
    }
    return false;
  }
  ~TelnetCaller() {
    if (fd_ >= 0) close(fd_);
  }
  // The negation uses the result of write; GCC still warns about an ignored result when it is only
  // cast to void.
  void Send(const std::string& s) { (void)!write(fd_, s.data(), s.size()); }
  // Reads until `what` arrived; telnet commands are left in the bytes.
  bool WaitFor(const std::string& what, int ms = 10000) {
    // Each round counts as 20 ms even when data ends the poll early, so 10000 ms are at most 500
    // rounds. A closed connection makes the rounds short but does not end the loop.
    for (int waited = 0; waited < ms; waited += 20) {
      if (got.find(what) != std::string::npos) return true;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char buf[4096];
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<size_t>(n));
      }
    }
    // The last round may have read the text after its own check, so the bytes are searched once
    // more.
    return got.find(what) != std::string::npos;
  }
  // Never cleared, so a wait also succeeds on text that arrived during an earlier one.
  std::string got;

 private:
  // -1 keeps the destructor from closing a descriptor that was never opened.
  int fd_ = -1;
};

TEST_F(ShowdiscTerminal, ACallerOnTheListenerAndTheSysopsKeys) {
  const int port = FreeLoopbackPort();
  dir.Write("tavo.cfg", "BBSTYPE DOORSYS\r\nBBSNAME The Copper Kettle BBS\r\n");
  std::string doorSys = "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nJohn Smith\r\n";
  for (int i = 11; i <= 18; ++i)
    doorSys += "0\r\n";
  doorSys += "60\r\nGR\r\n";
  dir.Write("DOOR.SYS", doorSys);
  options.env = {{"KORVEX_COM1", "tcp:127.0.0.1:" + std::to_string(port)}};
  for (const char* ending : {"F10", "chat"}) {
    SCOPED_TRACE(ending);
    TmuxPane pane({kShowDisc}, options);
    ASSERT_TRUE(pane.WaitForText("Waiting for a caller"));
    TelnetCaller caller;
    ASSERT_TRUE(caller.Connect(port));
    ASSERT_TRUE(caller.WaitFor("\x1B[!"));
    // ESC[! asks whether the caller's terminal knows RIP; these fourteen characters are not a RIP
    // reply, and the door goes on to the ordinary screen.
    caller.Send("xxxxxxxxxxxxxx");
    ASSERT_TRUE(caller.WaitFor("\x1B[21;33f"));
    ASSERT_TRUE(pane.WaitForText("JOHN SMITH"));
    if (std::string(ending) == "F10") {
      pane.SendKeys({"F10"});
      EXPECT_TRUE(
          caller.WaitFor("The SYSOP has terminated the game and is returning you to the BBS!"));
    } else {
      pane.SendKeys({"F2"});
      ASSERT_TRUE(caller.WaitFor("The SYSOP wants to chat with you."));
      pane.Type("hi");
      ASSERT_TRUE(caller.WaitFor("hi"));
      caller.Send("yo");
      ASSERT_TRUE(pane.WaitForText("»hiyo"));
      // Both sides type into one line on row 20. The » is at column 0, so "hi" takes columns 1 and
      // 2 and "yo" 3 and 4; columns 1 and 3 are the first letter of each side.
      const AnsiScreen s = pane.Screen();
      EXPECT_EQ(s.Attr(1, 19), 0x0B) << "the sysop's keys in light cyan";
      EXPECT_EQ(s.Attr(3, 19), 0x0E) << "the caller's in yellow";
      // Here the caller's Escape ends the chat and the door, not the sysop's.
      caller.Send("\x1B");
    }
    EXPECT_EQ(pane.WaitForExit(), 0);
    EXPECT_TRUE(pane.TerminalModeRestored());
  }
}

}  // namespace
