// showdisc on a serial device as a BBS with a modem wires it (KORVEX_COM1=/dev/ttyS0), a pty
// standing in for the port: the speed it runs at, the device's settings given back at the end
// (HUPCL off, so that the door's close does not hang the modem up), and one door to a device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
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
// The last thing the door sends before it waits for the key: the cursor to the prompt.
constexpr std::string_view kScreenEnd = "\x1B[21;33f";
// Bounds that only keep a broken door from hanging the test.
constexpr int kScreenBoundMs = 15000;
constexpr int kEndBoundMs = 5000;

// The modem port as the BBS left it: cooked, 9600, hanging up on close.
class SerialLine : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    pty = MakePty();
    bbs = Fd(open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_GE(bbs.get(), 0);
    termios t{};
    ASSERT_EQ(tcgetattr(bbs.get(), &t), 0);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    t.c_cflag |= HUPCL;
    ASSERT_EQ(tcsetattr(bbs.get(), TCSANOW, &t), 0);
    ASSERT_EQ(tcgetattr(bbs.get(), &before), 0);
  }

  std::unique_ptr<ChildProcess> StartDoor(const ScratchDir& node,
                                          const std::vector<std::string>& config) {
    std::vector<std::string> lines = {"BBSTYPE DOORSYS", "BBSNAME Test Board"};
    lines.insert(lines.end(), config.begin(), config.end());
    node.Write("tavo.cfg", ConfigText(lines));
    node.Write("tavo.bbs", "Encarta 97\r\n");
    node.Write("DOOR.SYS", DoorSysText(1, "JOHN SMITH", 60, "GR"));
    ChildOptions o;
    o.program = "showdisc";
    o.cwd = node.Path();
    o.stderrPath = node.File("stderr.txt");
    o.env = {"KORVEX_SCREEN_DUMP=" + node.File("screen.txt"), "KORVEX_LOG=" + node.File("door.log"),
             "KORVEX_MACHINE=", "KORVEX_CONSOLE=", "KORVEX_COM1=" + pty.slavePath};
    return std::make_unique<ChildProcess>(o);
  }

  // Reads what the caller receives until the screen is up, answering the RIP query as a
  // terminal without RIP does.
  bool ScreenUp() {
    bool answered = false;
    for (int waited = 0; waited <= kScreenBoundMs; waited += 10) {
      pollfd p{pty.master.get(), POLLIN, 0};
      if (poll(&p, 1, 10) > 0) {
        char buffer[8192];
        const ssize_t n = read(pty.master.get(), buffer, sizeof buffer);
        if (n > 0) received.append(buffer, static_cast<size_t>(n));
      }
      if (!answered && received.find(kRipQuery) != std::string::npos) {
        answered = true;
        WriteAll(pty.master.get(), "xRIPxxxxxxxxxx");
      }
      if (received.find(kScreenEnd) != std::string::npos) return true;
    }
    return false;
  }

  termios Now() const {
    termios t{};
    tcgetattr(bbs.get(), &t);
    return t;
  }

  // The settings as found, but for HUPCL, which the door leaves off.
  void ExpectGivenBack() const {
    termios want = before;
    want.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    const termios now = Now();
    EXPECT_EQ(now.c_iflag, want.c_iflag);
    EXPECT_EQ(now.c_oflag, want.c_oflag);
    EXPECT_EQ(now.c_cflag, want.c_cflag);
    EXPECT_EQ(now.c_lflag, want.c_lflag);
    EXPECT_EQ(std::memcmp(now.c_cc, want.c_cc, sizeof now.c_cc), 0);
    EXPECT_EQ(cfgetospeed(&now), cfgetospeed(&want));
  }

  PtyPair pty;
  Fd bbs;  // the BBS's own descriptor of its port
  termios before{};
  std::string received;
};

struct SpeedCase {
  const char* name;
  std::vector<std::string> config;
  speed_t speed;  // the device's speed during the call
};

void PrintTo(const SpeedCase& c, std::ostream* os) {
  *os << c.name;
}

class SerialSpeed : public SerialLine, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SerialSpeed, RunsAtItsSpeedAndGivesTheDeviceBackAsFound) {
  ScratchDir node;
  std::unique_ptr<ChildProcess> door = StartDoor(node, GetParam().config);
  ASSERT_TRUE(ScreenUp()) << received;
  const termios during = Now();
  EXPECT_EQ(cfgetospeed(&during), GetParam().speed);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_NE(during.c_cflag & CLOCAL, 0u);
  WriteAll(pty.master.get(), "\r");
  ASSERT_TRUE(door->Wait(kEndBoundMs));
  EXPECT_EQ(door->ExitCode(), 0);
  ExpectGivenBack();
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, SerialSpeed,
    ::testing::Values(SpeedCase{"drop_file_speed", {}, B38400},
                      SpeedCase{"locked", {"LOCKBAUD 115200"}, B115200},
                      SpeedCase{"fossil_locked", {"FOSSIL", "LOCKBAUD 57600"}, B57600},
                      SpeedCase{"fossil_as_left", {"XFOSSIL"}, B9600}),
    [](const ::testing::TestParamInfo<SpeedCase>& i) { return std::string(i.param.name); });

// Two nodes wired to one port: the second door would read the first one's caller, and the
// first to end would put the device back to cooked under the other.
TEST_F(SerialLine, ASecondDoorOnTheSameDeviceIsRefusedAndLeavesItAlone) {
  ScratchDir first, second;
  std::unique_ptr<ChildProcess> a = StartDoor(first, {});
  ASSERT_TRUE(ScreenUp()) << received;
  const termios during = Now();

  std::unique_ptr<ChildProcess> b = StartDoor(second, {});
  ASSERT_TRUE(b->Wait(kEndBoundMs));
  EXPECT_EQ(b->ExitCode(), 0);
  const std::string said = "COM1: cannot use \"" + pty.slavePath + "\": busy: another door uses it";
  EXPECT_NE(second.Read("stderr.txt").find(said), std::string::npos) << second.Read("stderr.txt");
  EXPECT_NE(second.Read("door.log").find(said), std::string::npos);
  EXPECT_EQ(Now().c_lflag, during.c_lflag);
  EXPECT_EQ(Now().c_cflag, during.c_cflag);

  EXPECT_FALSE(a->Exited());
  WriteAll(pty.master.get(), "\r");
  ASSERT_TRUE(a->Wait(kEndBoundMs));
  EXPECT_EQ(a->ExitCode(), 0);
  ExpectGivenBack();
}

}  // namespace
