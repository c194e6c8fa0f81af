// The port layer as the kit uses it, over both backends and every kind of line a caller can be
// on: a socket handed down as a descriptor, a pty used as a serial device, and a telnet caller
// on the loopback listener. Each case runs the same checks on each of the six combinations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include "kit/serial/fossil.h"
#include "kit/serial/port.h"
#include "kit/serial/uart.h"
#include "pc/codec/telnet.h"
#include "pc/host/clock.h"
#include "pc/host/idle.h"
#include "pc/machine/board.h"
#include "pc/machine/interrupts.h"
#include "pc/machine/isa.h"
#include "pc/machine/video.h"
#include "pc/machine/wiring.h"
#include "pc/machine/wiring_word.h"
#include "tests/pc/line_peer.h"
#include "tests/support/board_fixture.h"

using namespace korvex;

namespace {

enum class Backend { kFossil, kInternal };
enum class Wiring { kSocketPair, kPtyDevice, kListener };

struct SuiteCase {
  Backend backend;
  Wiring wiring;
};

std::string CaseName(const SuiteCase& c) {
  const char* backend = c.backend == Backend::kFossil ? "Fossil" : "Internal";
  const char* wiring = c.wiring == Wiring::kSocketPair  ? "SocketPair"
                       : c.wiring == Wiring::kPtyDevice ? "PtyDevice"
                                                        : "Listener";
  return std::string(backend) + "On" + wiring;
}
std::string TestName(const ::testing::TestParamInfo<SuiteCase>& info) {
  return CaseName(info.param);
}
void PrintTo(const SuiteCase& c, std::ostream* os) {
  *os << CaseName(c);
}

// COM2 at 2F8h on IRQ 3 (vector 0Bh): not the first port, so the port numbers are really used.
constexpr uint8_t kPort = 2;
constexpr uint16_t kBase = 0x2F8;
constexpr uint8_t kVector = 0x0B;
constexpr uint8_t kIrqBit = 1 << 3;
constexpr uint16_t kIer = 1, kMcr = 4, kLsr = 5;
constexpr uint8_t kDtrRtsOut2 = 0x0B;

// The caller's end of the line. On the listener it speaks telnet as a client does: what it
// sends has IAC doubled and a CR followed by NUL, so the door's filter gives back exactly the
// bytes meant; what it receives goes through a telnet filter of its own, which takes the door's
// commands out and undoes the doubled IAC (it would also read CR NUL and CR LF as CR, as an NVT
// client does; the bytes the door sends here never hold either pair).
class Caller {
 public:
  void Attach(Fd fd, bool telnet) {
    fd_ = std::move(fd);
    telnet_ = telnet;
  }
  int fd() const { return fd_.get(); }
  void HangUp() { fd_.Close(); }

  // Blocks until the kernel has taken everything.
  void Send(std::string_view bytes) const {
    if (!telnet_) {
      WriteAll(fd_.get(), bytes);
      return;
    }
    std::string wire;
    for (char c : bytes) {
      pc::TelnetFilter::Encode(static_cast<uint8_t>(c), wire);
      if (c == '\r') wire += '\0';
    }
    WriteAll(fd_.get(), wire);
  }

  // The caller's data that arrives within waitMs, up to `count` bytes.
  std::string Receive(size_t count, int waitMs) {
    const uint64_t end = pc::MonotonicMs() + static_cast<uint64_t>(waitMs);
    while (data_.size() < count) {
      const uint64_t now = pc::MonotonicMs();
      if (now >= end) break;
      const std::string raw = ReadFor(fd_.get(), static_cast<int>(end - now), 1);
      if (raw.empty()) break;
      if (telnet_) {
        std::string unanswered;  // a client that negotiates nothing still works
        filter_.Input(raw, data_, unanswered);
      } else {
        data_ += raw;
      }
    }
    std::string got = data_.substr(0, count);
    data_.erase(0, got.size());
    return got;
  }

 private:
  Fd fd_;
  bool telnet_ = false;
  pc::TelnetFilter filter_;
  std::string data_;
};

// Every byte value, and then every one again in reverse, so 0 and FFh sit at both ends.
std::string EveryByteValue() {
  std::string s;
  for (int b = 0; b < 256; ++b)
    s += static_cast<char>(b);
  for (int b = 255; b >= 0; --b)
    s += static_cast<char>(b);
  return s;
}

// Bytes with no short period, so a lost, doubled or swapped byte shows.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

// Byte strings compared without printing a megabyte: the sizes and the first difference.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  const size_t n = std::min(got.size(), want.size());
  const size_t at = static_cast<size_t>(
      std::mismatch(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(n), want.begin()).first -
      got.begin());
  return ::testing::AssertionFailure() << "got " << got.size() << " bytes, want " << want.size()
                                       << "; first difference at byte " << at;
}

class PortSuite : public ::testing::TestWithParam<SuiteCase> {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    pc::InstallBiosServices();
    pc::ResetVideo();

    std::string wiring;
    switch (GetParam().wiring) {
      case Wiring::kSocketPair: {
        FdPair p = MakeSocketPair();
        mine_ = std::move(p.mine);
        caller.Attach(std::move(p.theirs), false);
        wiring = "fd:" + std::to_string(mine_.get());
        break;
      }
      case Wiring::kPtyDevice: {
        PtyPair pty = MakePty();
        slavePath_ = pty.slavePath;
        caller.Attach(std::move(pty.master), false);
        wiring = slavePath_;
        break;
      }
      case Wiring::kListener:
        listenPort_ = FreeLoopbackPort();
        wiring = "tcp:127.0.0.1:" + std::to_string(listenPort_);
        break;
    }
    // The machine reads its wiring once, when its lines are built, and the board hands each
    // UART its line.
    setenv(kComVariable, wiring.c_str(), 1);
    pc::ResetComLinesForTest();
    pc::ResetBoardForTest();
    for (int port = 1; port <= pc::kComPorts; ++port)
      if (port != kPort) pc::SetComLineForTest(port, nullptr);
    FreshPortLayer();
    if (Fossil())
      PortUseFossil();
    else
      PortUseInternal();
  }

  void TearDown() override {
    if (!Fossil()) UartCloseAll();
    unsetenv(kComVariable);
    pc::ResetComLinesForTest();
    ResetUartDriver();
    ResetPortLayer();
    pc::ResetBoardForTest();
  }

  static bool Fossil() { return GetParam().backend == Backend::kFossil; }
  static bool Device() { return GetParam().wiring == Wiring::kPtyDevice; }

  // Opens COM2 as start-up does, after `first` (which may touch the port). On the listener the
  // caller dials in meanwhile: the first use of the port opens the line and starts listening,
  // and the listener takes its caller at the next wait point.
  void Open(const std::function<void()>& first = {}) {
    std::thread dialler;
    Fd client;
    if (GetParam().wiring == Wiring::kListener) {
      dialler = std::thread([&] {
        for (int i = 0; i < 500 && client.get() < 0; ++i) {
          client = ConnectLoopback("127.0.0.1", listenPort_);
          if (client.get() < 0) usleep(10000);
        }
      });
    }
    if (first) first();
    PortOpen(kPort);
    if (dialler.joinable()) {
      dialler.join();
      ASSERT_GE(client.get(), 0) << "the listener took no caller";
      caller.Attach(std::move(client), true);
    }
    ASSERT_TRUE(PortReady);
  }

  static void Send(std::string_view bytes) {
    for (char c : bytes)
      PortSendByte(static_cast<uint8_t>(c));
  }

  // Reads as the door's key wait does (carrier, then a byte if one is waiting), with a wait
  // point whenever nothing is there, until `count` bytes came or waitMs passed.
  static std::string DoorReceives(size_t count, int waitMs) {
    std::string got;
    const uint64_t end = pc::MonotonicMs() + static_cast<uint64_t>(waitMs);
    while (got.size() < count && pc::MonotonicMs() < end) {
      if (!PortCarrier()) break;
      if (PortByteWaiting())
        got += static_cast<char>(PortReceiveByte());
      else
        pc::WaitPoint(1);
    }
    return got;
  }

  // The pty slave's settings, read through a descriptor of our own.
  termios SlaveSettings() const {
    termios t{};
    Fd probe(open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    EXPECT_EQ(tcgetattr(probe.get(), &t), 0);
    return t;
  }

  const std::string& SlavePath() const { return slavePath_; }

  static constexpr const char* kComVariable = "KORVEX_COM2";
  Caller caller;

 private:
  Fd mine_;  // the machine's end of the socketpair; the machine does not close it
  std::string slavePath_;
  int listenPort_ = 0;
};

TEST_P(PortSuite, OpensReadyWithTheCallerThere) {
  Open();
  EXPECT_EQ(ActivePort, kPort);
  EXPECT_TRUE(PortCarrier());
  if (Fossil()) {
    EXPECT_EQ(FossilPort, kPort - 1);
  } else {
    EXPECT_TRUE(UartIsOpen(kPort));
    EXPECT_EQ(pc::GetIntVec(kVector), UartInterrupt);
    EXPECT_EQ(pc::InPort(0x21) & kIrqBit, 0) << "IRQ 3 unmasked";
  }
}

TEST_P(PortSuite, CarriesEveryByteValueBothWays) {
  Open();
  PortSetSpeed(38400);
  const std::string all = EveryByteValue();
  Send(all);
  PortDrain();
  pc::WaitPoint(0);
  EXPECT_TRUE(SameBytes(caller.Receive(all.size(), 3000), all));
  caller.Send(all);
  EXPECT_TRUE(SameBytes(DoorReceives(all.size(), 3000), all));
}

TEST_P(PortSuite, NothingWaitingReadsAsNoByteWithoutWaiting) {
  Open();
  pc::WaitPoint(0);
  EXPECT_FALSE(PortByteWaiting());
  EXPECT_EQ(PortReceiveByte(), 0);
  // A byte of value 0 reads the same as none; only PortByteWaiting tells them apart.
  caller.Send(std::string(1, '\0'));
  for (int i = 0; i < 200 && !PortByteWaiting(); ++i)
    pc::WaitPoint(10);
  ASSERT_TRUE(PortByteWaiting());
  EXPECT_EQ(PortReceiveByte(), 0);
  EXPECT_FALSE(PortByteWaiting());
  EXPECT_EQ(PortReceiveByte(), 0);
  EXPECT_TRUE(PortCarrier()) << "an empty read is not a lost caller";
}

TEST_P(PortSuite, CarrierGoesWhenTheCallerHangsUp) {
  Open();
  pc::WaitPoint(0);
  EXPECT_TRUE(PortCarrier());
  caller.HangUp();
  // A pty passes the hang-up on in the kernel's own time.
  for (int i = 0; i < 100 && PortCarrier(); ++i)
    pc::WaitPoint(50);
  EXPECT_FALSE(PortCarrier());
}

TEST_P(PortSuite, DrainDeliversEverythingQueued) {
  Open();
  PortSetSpeed(38400);
  const std::string text = Pattern(8000);
  Send(text);
  PortDrain();
  // Nothing is left on our side of the line...
  if (Fossil()) {
    pc::Registers status;
    status.set_ah(0x03);
    status.dx = FossilPort;
    pc::Intr(0x14, status);
    EXPECT_NE(status.ah() & 0x40, 0) << "the FOSSIL's output is empty";
  } else {
    // Read first: any port access lets the UART move on by itself.
    EXPECT_EQ(pc::InPort(kBase + kLsr) & 0x60, 0x60) << "holding and shift registers empty";
    EXPECT_NE(UartPortStatus(kPort) & TxIdle, 0);
    EXPECT_EQ(UartFreeSpace(kPort, 'O'), TransmitBufferSize);
    EXPECT_EQ(pc::InPort(kBase + kIer) & 0x02, 0) << "THRE interrupts off";
  }
  // ...and all of it reaches the caller in the moment the line then has (on a PC the UART
  // shifts its last byte out by itself; here the line moves at wait points).
  pc::WaitPoint(0);
  EXPECT_TRUE(SameBytes(caller.Receive(text.size(), 3000), text));
}

TEST_P(PortSuite, AFloodTheReaderKeepsUpWithArrivesWholeAndInOrder) {
  Open();
  PortSetSpeed(115200);
  const std::string flood = Pattern(1 << 20);
  std::thread flooder([&] {
    try {
      caller.Send(flood);
    } catch (const std::exception&) {
      // The door side stopped reading and closed; the comparison below tells.
    }
  });
  const std::string got = DoorReceives(flood.size(), 60000);
  flooder.join();
  EXPECT_TRUE(SameBytes(got, flood));
  if (!Fossil()) {
    EXPECT_EQ(UartPortStatus(kPort) & RxOverrun, 0);
  }
}

// Records the FOSSIL calls, then passes them on to the driver.
pc::InterruptHandler fossilDriver = nullptr;
uint16_t lastFossilCall = 0, lastFossilPort = 0;
void RecordFossilCall(pc::Registers& r) {
  lastFossilCall = r.ah();
  lastFossilPort = r.dx;
  fossilDriver(r);
}

TEST_P(PortSuite, CloseLeavesTheCallerConnected) {
  const pc::InterruptHandler before = pc::GetIntVec(kVector);
  Open([] {
    if (!Fossil()) pc::OutPort(kBase + kIer, 0x08);  // what the BBS before us left there
  });
  Send("bye");
  PortDrain();
  if (Fossil()) {
    fossilDriver = pc::GetIntVec(0x14);
    pc::SetIntVec(0x14, RecordFossilCall);
    PortClose(kPort + 1);  // the argument is not what the FOSSIL backend closes
    pc::SetIntVec(0x14, fossilDriver);
    EXPECT_EQ(lastFossilCall, 0x05) << "deinitialised";
    EXPECT_EQ(lastFossilPort, kPort - 1);
  } else {
    PortClose(kPort);
    EXPECT_FALSE(UartIsOpen(kPort));
    EXPECT_EQ(pc::InPort(kBase + kIer), 0x08) << "IER as it was found";
    EXPECT_EQ(pc::InPort(kBase + kMcr) & kDtrRtsOut2, kDtrRtsOut2) << "DTR, RTS and OUT2 up";
    EXPECT_EQ(pc::GetIntVec(kVector), before) << "the old vector back";
    EXPECT_NE(pc::InPort(0x21) & kIrqBit, 0) << "IRQ 3 masked again";
  }
  pc::WaitPoint(0);
  EXPECT_EQ(caller.Receive(3, 3000), "bye");
  EXPECT_TRUE(PortCarrier()) << "the caller is still there for the BBS";
  if (Device()) {
    // DTR stays up on the device; a pty has no modem lines to ask, and then there is nothing
    // more to see.
    Fd probe(open(SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    int lines = 0;
    if (ioctl(probe.get(), TIOCMGET, &lines) == 0) {
      EXPECT_NE(lines & TIOCM_DTR, 0);
    }
  }
}

struct SpeedCase {
  int32_t asked;
  speed_t termios;
};

// Only a serial device has a line speed: this runs on the pty device alone, under both backends.
class PortSuiteOnADevice : public PortSuite {};

TEST_P(PortSuiteOnADevice, SpeedSettingReachesADevice) {
  ASSERT_TRUE(Device());
  Open();
  const SpeedCase cases[] = {{300, B300},     {1200, B1200},   {2400, B2400},   {9600, B9600},
                             {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
  for (const SpeedCase& c : cases) {
    SCOPED_TRACE(c.asked);
    PortSetSpeed(c.asked);
    pc::WaitPoint(0);
    const termios t = SlaveSettings();
    EXPECT_EQ(cfgetospeed(&t), c.termios);
    EXPECT_EQ(cfgetispeed(&t), c.termios);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryBackendAndLine, PortSuite,
                         ::testing::Values(SuiteCase{Backend::kFossil, Wiring::kSocketPair},
                                           SuiteCase{Backend::kFossil, Wiring::kPtyDevice},
                                           SuiteCase{Backend::kFossil, Wiring::kListener},
                                           SuiteCase{Backend::kInternal, Wiring::kSocketPair},
                                           SuiteCase{Backend::kInternal, Wiring::kPtyDevice},
                                           SuiteCase{Backend::kInternal, Wiring::kListener}),
                         TestName);
INSTANTIATE_TEST_SUITE_P(EveryBackend, PortSuiteOnADevice,
                         ::testing::Values(SuiteCase{Backend::kFossil, Wiring::kPtyDevice},
                                           SuiteCase{Backend::kInternal, Wiring::kPtyDevice}),
                         TestName);

}  // namespace
