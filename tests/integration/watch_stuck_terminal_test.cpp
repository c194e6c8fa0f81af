// korvex-watch attached from a terminal that reads nothing (a pty whose master nobody reads: a
// frozen terminal, an ssh link gone quiet) while the door's screen changes a lot: a signal still
// ends it, and the terminal's settings are given back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "tests/integration/fake_watch_door.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace {

class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = ptsname(master_);
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    ioctl(master_, TIOCSWINSZ, &size);
  }
  ~Pty() {
    if (master_ >= 0) close(master_);
  }
  int master() const { return master_; }
  const std::string& slave() const { return slave_; }
  // The bytes written to the terminal that nobody has read.
  int Unread() const {
    int n = 0;
    ioctl(master_, FIONREAD, &n);
    return n;
  }

 private:
  int master_ = -1;
  std::string slave_;
};

bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag &&
         std::string(reinterpret_cast<const char*>(a.c_cc), NCCS) ==
             std::string(reinterpret_cast<const char*>(b.c_cc), NCCS);
}

class WatchStuckTerminalTest : public ::testing::TestWithParam<int> {};

TEST_P(WatchStuckTerminalTest, ASignalEndsTheWatcherAndGivesTheTerminalBack) {
  const int sig = GetParam();
  ScratchDir scratch;
  const std::string dir = scratch.File("watch");
  mkdir(dir.c_str(), 0700);
  // A door whose screen changes far more than a terminal buffer holds.
  FakeWatchDoor door(dir + "/node1.sock", scratch.File("record"), {"--flood", "8000000"});
  ASSERT_TRUE(door.Ready());
  Pty pty;
  ASSERT_FALSE(pty.slave().empty());
  termios before{};
  ASSERT_EQ(tcgetattr(pty.master(), &before), 0);

  ChildOptions o;
  o.program = KORVEX_BIN_DIR "/korvex-watch";
  o.args = {"-d", dir, "1"};
  o.stdinPath = o.stdoutPath = o.stderrPath = pty.slave();
  o.controllingTerminal = true;
  ChildProcess watcher(o);
  // Attached (raw mode), and the terminal full: what is written stays unread.
  bool full = false;
  for (int i = 0, last = -1; i < 1000 && !full; ++i) {
    usleep(10000);
    termios now{};
    tcgetattr(pty.master(), &now);
    const int unread = pty.Unread();
    full = !SameMode(now, before) && unread > 0 && unread == last;
    last = unread;
  }
  ASSERT_TRUE(full) << "unread " << pty.Unread();
  ASSERT_FALSE(watcher.Wait(200)) << "ended before the signal";

  watcher.Signal(sig);
  // A hang detector, not a measure of speed: the watcher ends at once.
  ASSERT_TRUE(watcher.Wait(5000)) << "still running 5 s after signal " << sig;
  EXPECT_EQ(watcher.ExitCode(), 128 + sig);
  termios after{};
  ASSERT_EQ(tcgetattr(pty.master(), &after), 0);
  EXPECT_TRUE(SameMode(after, before)) << "the terminal was left raw";
}

INSTANTIATE_TEST_SUITE_P(Signals, WatchStuckTerminalTest,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
