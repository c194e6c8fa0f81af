// The sysop's terminal as the local console (KORVEX_CONSOLE naming a pty the test holds): one
// that stops reading never holds the door up, and a stop from outside gives it back to the shell
// until the door continues.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "tests/integration/door_run.h"
#include "tests/pc/line_peer.h"

namespace {

const std::string kNotRip = "xRIPxxxxxxxxxx";
const std::string kScreenEnd = "\x1B[21;33f";
const std::string kF2 = "\x1BOQ";

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

termios SettingsOf(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  return t;
}

// The state letter of a process in /proc ('T' when stopped).
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() ? '?' : text[paren + 2];
}

bool WaitFor(const std::function<bool()>& done, int boundMs) {
  for (int waited = 0; waited <= boundMs; waited += 10) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// A door for a DOOR.SYS caller on the socketpair, its local console on the test's pty.
class SysopTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    console = MakePty();
    before = SettingsOf(console.master.get());
    door.node.Write("tavo.bbs", "Encarta 97\r\n");
    door.node.Write("DOOR.SYS", DoorSysText(1, "John Smith", 60, "GR"));
    door.node.Write("tavo.cfg", ConfigText({"BBSTYPE DOORSYS"}));
    door.env = {"KORVEX_CONSOLE=" + console.slavePath};
    door.Start();
    door.AnswerRipWith(kNotRip);
    ASSERT_TRUE(door.WaitForCaller(kScreenEnd));
  }
  // True when the console terminal takes no more output: a write there would wait.
  bool TerminalFull() const {
    Fd probe(open(console.slavePath.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK));
    return write(probe.get(), "?", 1) < 0 && errno == EAGAIN;
  }
  // The sysop opens a chat, the terminal stops reading, and the caller types a lot: far more
  // than the terminal's buffers hold is drawn.
  void ChatOnAStoppedTerminal() {
    WriteAll(console.master.get(), kF2);
    ASSERT_TRUE(door.WaitForCaller("The SYSOP wants to chat with you."));
    // Line by line, so that the door draws each on its console.
    const std::string line = "the quick brown fox jumps over the lazy dog\r";
    const auto start = std::chrono::steady_clock::now();
    while (!TerminalFull() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
      ASSERT_EQ(door.CallerFloods(line, 5000), line.size());
      door.WaitForCaller("never", 2);
    }
    ASSERT_TRUE(TerminalFull());
    // And some more for good measure: the door goes on taking the caller's keys.
    std::string more;
    while (more.size() < 4000)
      more += line;
    EXPECT_EQ(door.CallerFloods(more, 5000), more.size());
  }

  PtyPair console;
  termios before{};
  DoorRun door;
};

TEST_F(SysopTerminal, AStoppedTerminalDoesNotKeepTheCallersHangUpFromEndingTheDoor) {
  ChatOnAStoppedTerminal();
  door.HangUp();
  EXPECT_EQ(door.WaitForExit(2000), 0);
  EXPECT_TRUE(SameSettings(SettingsOf(console.master.get()), before));
}

TEST_F(SysopTerminal, AStoppedTerminalDoesNotKeepSigtermFromEndingTheDoor) {
  ChatOnAStoppedTerminal();
  door.Signal(SIGTERM);
  EXPECT_EQ(door.WaitForExit(2000), 128 + SIGTERM);
  EXPECT_TRUE(SameSettings(SettingsOf(console.master.get()), before));
}

TEST_F(SysopTerminal, ATerminalThatReadsAgainGetsTheWholeScreen) {
  ChatOnAStoppedTerminal();
  // It reads again: whatever was lost, the chat's last line is drawn.
  std::string shown;
  const auto drawn = [&] {
    shown += ReadFor(console.master.get(), 50);
    return shown.find("the lazy dog") != std::string::npos &&
           shown.find("Another Korvex 7.0 Door Game") != std::string::npos;
  };
  WriteAll(console.master.get(), "x");  // a key, so the door draws at once
  EXPECT_TRUE(WaitFor(drawn, 5000));
  door.HangUp();
  EXPECT_EQ(door.WaitForExit(), 0);
}

TEST_F(SysopTerminal, AStopGivesTheTerminalBackAndContinuingTakesItAgain) {
  EXPECT_FALSE(SameSettings(SettingsOf(console.master.get()), before));
  door.Signal(SIGTSTP);
  ASSERT_TRUE(WaitFor([&] { return ProcessState(door.Pid()) == 'T'; }, 3000));
  EXPECT_TRUE(SameSettings(SettingsOf(console.master.get()), before));
  door.Signal(SIGCONT);
  ASSERT_TRUE(
      WaitFor([&] { return !SameSettings(SettingsOf(console.master.get()), before); }, 3000));
  // Drawn anew after the shell had the terminal.
  std::string shown;
  ASSERT_TRUE(WaitFor(
      [&] {
        shown += ReadFor(console.master.get(), 50);
        return shown.find("Another Korvex 7.0 Door Game") != std::string::npos;
      },
      3000));
  door.CallerTypes("x");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_TRUE(SameSettings(SettingsOf(console.master.get()), before));
}

}  // namespace
