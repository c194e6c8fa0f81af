/*
 * Runs SerialDevice against a pseudo-terminal: the tests play the far end through the master,
 * while the device opens the slave by its path. The fixture makes a fresh pair for each test and
 * reads the line settings back through a second descriptor, so they are what the kernel holds
 * rather than what the object reports. Incoming bytes and the loss of carrier are looked for after
 * pc::WaitPoint, in loops with a fixed number of rounds, so a missing event ends in a failed
 * check.
 */
#include "pc/host/serial_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>

#include "pc/host/idle.h"
#include "tests/pc/line_peer.h"

namespace {

using pc::SerialDevice;

class SerialDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    pty = MakePty();
    std::string error;
    device = SerialDevice::Open(pty.slavePath, error, 300);
    // A fatal failure here makes gtest skip the test body, so the tests can use device without
    // checking it.
    ASSERT_TRUE(device) << error;
  }

  // Termios settings belong to the terminal, not to a descriptor, so this separate open sees what
  // device has set. O_NOCTTY keeps the pty from becoming the test's controlling terminal.
  termios Settings() const {
    termios t{};
    Fd probe(open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    EXPECT_EQ(tcgetattr(probe.get(), &t), 0);
    return t;
  }

  speed_t OutputSpeed() const {
    const termios t = Settings();
    return cfgetospeed(&t);
  }

  PtyPair pty;
  std::unique_ptr<SerialDevice> device;
};

TEST_F(SerialDeviceTest, OpensRaw8N1WithoutHangupOnClose) {
  const termios t = Settings();
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | HUPCL | CRTSCTS), 0u);
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  EXPECT_NE(t.c_cflag & CREAD, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(device->Describe(), pty.slavePath);
}

TEST_F(SerialDeviceTest, CarriesBytesBothWaysUntouched) {
  std::string all;
  // All 256 values, because a cooked line would change some: 0x0D would arrive as 0x0A, and 0x03
  // would raise a signal.
  for (int b = 0; b < 256; ++b)
    all += static_cast<char>(b);
  WriteAll(pty.master.get(), all);
  std::string got;
  for (int i = 0; i < 50 && got.size() < all.size(); ++i) {
    pc::WaitPoint(20);
    while (device->ByteReady())
      got += static_cast<char>(device->TakeByte());
  }
  EXPECT_EQ(got, all);
  for (char c : all)
    device->Send(static_cast<uint8_t>(c));
  EXPECT_TRUE(device->Drain());
  EXPECT_EQ(ReadFor(pty.master.get(), 1000, all.size()), all);
}

TEST_F(SerialDeviceTest, DeviceWithoutModemLinesHasCarrierAndClearToSend) {
  pc::WaitPoint(0);
  EXPECT_TRUE(device->Carrier());
  EXPECT_TRUE(device->ClearToSend());
}

TEST_F(SerialDeviceTest, OtherSideClosingDropsCarrier) {
  pty.master.Close();
  // A pty passes the hang-up on in the kernel's own time.
  for (int i = 0; i < 40 && device->Carrier(); ++i)
    pc::WaitPoint(50);
  EXPECT_FALSE(device->Carrier());
}

// The termios code and the plain number are kept apart because a B constant need not equal its
// rate.
struct SpeedCase {
  uint32_t asked;
  speed_t code;
  uint32_t set;
};

class SerialDeviceSpeed : public SerialDeviceTest,
                          public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SerialDeviceSpeed, SetsTheNearestSpeedNotAboveTheRate) {
  const SpeedCase& c = GetParam();
  device->SetSpeed(c.asked);
  EXPECT_EQ(OutputSpeed(), c.code);
  EXPECT_EQ(device->Speed(), c.set);
}

// 14400 has no code here and falls to 9600, and 76800 falls to 57600. 10 lies below the lowest
// speed, so it alone gets a higher one, 50.
INSTANTIATE_TEST_SUITE_P(
    Rates, SerialDeviceSpeed,
    ::testing::Values(SpeedCase{300, B300, 300}, SpeedCase{2400, B2400, 2400},
                      SpeedCase{14400, B9600, 9600}, SpeedCase{19200, B19200, 19200},
                      SpeedCase{38400, B38400, 38400}, SpeedCase{57600, B57600, 57600},
                      SpeedCase{76800, B57600, 57600}, SpeedCase{115200, B115200, 115200},
                      SpeedCase{100, B75, 75}, SpeedCase{10, B50, 50}),
    [](const auto& info) { return "Rate" + std::to_string(info.param.asked); });

TEST_F(SerialDeviceTest, SpeedZeroIsIgnoredRatherThanHangingUp) {
  device->SetSpeed(2400);
  // In termios a speed of B0 means hang up, so a zero passed on would drop the line.
  device->SetSpeed(0);
  EXPECT_EQ(OutputSpeed(), static_cast<speed_t>(B2400));
  EXPECT_TRUE(device->Carrier());
}

// Two doors wired to one device would read each other's caller, and the one that ends first
// would put the device back to cooked under the other: the second is refused and leaves the
// device as the first set it.
TEST_F(SerialDeviceTest, ASecondOpenOfTheSameDeviceIsRefusedAsBusy) {
  std::string error;
  EXPECT_FALSE(SerialDevice::Open(pty.slavePath, error));
  EXPECT_EQ(error, "busy: another door uses it");
  device->SetSpeed(2400);
  EXPECT_EQ(OutputSpeed(), static_cast<speed_t>(B2400));
  EXPECT_EQ(Settings().c_lflag & ICANON, 0u);

  // The reset has to come first: in a plain assignment Open would run while the old device still
  // held the line, and be refused.
  device.reset();
  device = SerialDevice::Open(pty.slavePath, error);
  EXPECT_TRUE(device) << error;
}

TEST(SerialDeviceOpen, RefusesWhatIsNotThere) {
  std::string error;
  EXPECT_FALSE(SerialDevice::Open("/nonexistent/ttyS9", error));
  EXPECT_EQ(error, "No such file or directory");
}

TEST(SerialDeviceOpen, RefusesWhatIsNotATerminal) {
  char path[] = "/tmp/serial-not-a-tty-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The file stays on disk, so the refusal comes from its kind, not from a missing path.
  close(fd);
  std::string error;
  EXPECT_FALSE(SerialDevice::Open(path, error));
  EXPECT_EQ(error, "not a serial device");
  unlink(path);
}

}  // namespace
