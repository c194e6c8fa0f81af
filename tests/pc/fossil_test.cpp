// The FOSSIL driver on interrupt 14h, called as a program calls it, over real line endpoints.
#include "pc/machine/fossil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>

#include "pc/host/fd_line.h"
#include "pc/host/idle.h"
#include "pc/host/serial_device.h"
#include "pc/host/signals.h"
#include "pc/host/tcp_listener.h"
#include "pc/machine/interrupts.h"
#include "pc/machine/wiring.h"
#include "tests/pc/line_peer.h"
#include "tests/support/halt_trap.h"
#include "tests/support/memory_line.h"

namespace {

// Drives the serial services on interrupt 14h through a register set and checks both the status
// bits that come back and what reaches the far end of a socket, pipe, pty or TCP connection. Calls
// go through this helper, except the extended speed call, which needs BX and CX as well. DX counts
// ports from 0 while SetComLineForTest counts from 1, so DX 0 is COM1. The fixture starts with no
// port wired and a test puts its own endpoint on one. Bytes pass between driver and endpoint at
// wait points, so a test runs one, or calls a function that waits by itself, before it looks at
// the other side.
pc::Registers Fossil(uint8_t function, uint8_t al = 0, uint16_t port = 0) {
  pc::Registers r;
  r.set_ah(function);
  r.set_al(al);
  r.dx = port;
  pc::Intr(0x14, r);
  return r;
}

class FossilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Writing to a socket whose far end is closed raises SIGPIPE, which would end the whole test
    // run.
    signal(SIGPIPE, SIG_IGN);
    pc::InstallBiosServices();
    pc::ResetComLinesForTest();
    // A reset rebuilds the lines from the wiring in the environment; a null line on each port
    // keeps that out of the tests.
    for (int port = 1; port <= pc::kComPorts; ++port)
      pc::SetComLineForTest(port, nullptr);
  }
  void TearDown() override {
    // The port holds a plain pointer to the endpoint, so it has to let go before the endpoint is
    // destroyed.
    pc::ResetComLinesForTest();
    line.reset();
  }

  // COM1 on a socketpair; `caller` is the far end.
  void WireSocket(uint32_t stallMs = pc::FdLine::kStallMs) {
    FdPair p = MakeSocketPair();
    mine = std::move(p.mine);
    caller = std::move(p.theirs);
    // One socket serves as input and output. The third option is false, so the line does not own
    // the descriptor and `mine` closes it.
    line = std::make_unique<pc::FdLine>(mine.get(), mine.get(),
                                        pc::FdLine::Options{"fd", false, false, stallMs});
    pc::SetComLineForTest(1, line.get());
  }
  // Makes one function 01h call per byte, all to COM1. The text is then only queued: a wait point
  // or a flush has to follow before the caller sees it.
  void SendText(const std::string& s) {
    for (char c : s)
      Fossil(0x01, static_cast<uint8_t>(c));
  }

  // Declared before `line`, which uses the number in `mine` without owning it: members are
  // destroyed in reverse order, so the descriptor outlasts the line.
  Fd mine, caller;
  std::unique_ptr<pc::FdLine> line;
};

TEST_F(FossilTest, InitAnswersTheSignature) {
  WireSocket();
  const pc::Registers r = Fossil(0x04);
  EXPECT_EQ(r.ax, 0x1954);
  EXPECT_EQ(r.bl(), 0x0A);  // the highest function answered
  EXPECT_EQ(r.bh(), 5);     // the interface revision
}

// COM1 is wired on purpose: a driver that ignored DX would find that line and answer with the
// signature.
TEST_F(FossilTest, InitFailsWithNothingConnectedOrNoSuchPort) {
  WireSocket();
  EXPECT_NE(Fossil(0x04, 0, 2).ax, 0x1954);       // COM3: nothing there
  EXPECT_NE(Fossil(0x04, 0, 0xFFFF).ax, 0x1954);  // what a ComPort of 0 becomes
  EXPECT_NE(Fossil(0x04, 0, 4).ax, 0x1954);       // past COM4
}

// AH 60h is 40h (output empty) plus 20h (room to send), with 01h (data ready) clear. AL 88h is 80h
// (carrier) plus the constant 08h.
TEST_F(FossilTest, StatusOfAQuietLine) {
  WireSocket();
  const pc::Registers r = Fossil(0x03);
  EXPECT_EQ(r.ah(), 0x60);  // room to send, output empty, nothing received
  EXPECT_EQ(r.al(), 0x88);  // carrier, and the bit that is always set
}

// Status is answered even where no line exists: the constant bit 08h still comes back and only the
// carrier bit tells the difference.
TEST_F(FossilTest, StatusWithNothingConnectedHasNoCarrier) {
  const pc::Registers r = Fossil(0x03, 0, 1);
  EXPECT_EQ(r.al() & 0x80, 0);
  EXPECT_EQ(r.al() & 0x08, 0x08);
  EXPECT_EQ(Fossil(0x03, 0, 0xFFFF).al() & 0x80, 0);
}

TEST_F(FossilTest, SendIsBufferedUntilAWaitPoint) {
  WireSocket();
  const pc::Registers r = Fossil(0x01, 'H');
  EXPECT_EQ(r.ah() & 0x80, 0);  // no time-out
  Fossil(0x01, 'i');
  EXPECT_EQ(Fossil(0x03).ah() & 0x40, 0);  // output not yet empty
  // Nothing may have reached the socket yet, which shows that the bytes sit in the driver and not
  // in the kernel.
  EXPECT_FALSE(Readable(caller.get()));
  pc::WaitPoint(0);
  EXPECT_EQ(ReadFor(caller.get(), 1000, 2), "Hi");
  EXPECT_EQ(Fossil(0x03).ah() & 0x40, 0x40);
}

TEST_F(FossilTest, DataReadyAndReceive) {
  WireSocket();
  WriteAll(caller.get(), "ok");
  EXPECT_EQ(Fossil(0x03).ah() & 0x01, 0);  // not seen before a wait point
  pc::WaitPoint(100);
  EXPECT_EQ(Fossil(0x03).ah() & 0x01, 0x01);
  // Comparing the whole of AX also proves that AH is 0, so the time-out bit is clear.
  EXPECT_EQ(Fossil(0x02).ax, 'o');
  EXPECT_EQ(Fossil(0x02).ax, 'k');
  EXPECT_EQ(Fossil(0x03).ah() & 0x01, 0);
}

TEST_F(FossilTest, ReceiveWaitsForTheByte) {
  WireSocket();
  WriteAll(caller.get(), "w");
  EXPECT_EQ(Fossil(0x02).ax, 'w');  // its own wait points bring the byte in
}

// A receive blocks until a byte comes, and a caller who has left will never send one. The lost
// carrier has to end the wait, with AH bit 80h set and AL 0.
TEST_F(FossilTest, ReceiveOnALineThatIsGoneReturnsWithTimeOut) {
  WireSocket();
  caller.Close();
  const pc::Registers r = Fossil(0x02);
  EXPECT_EQ(r.ah() & 0x80, 0x80);
  EXPECT_EQ(r.al(), 0);
}

TEST_F(FossilTest, FlushReturnsWhenEverythingHasLeft) {
  WireSocket();
  const std::string screen(10000, 's');
  SendText(screen);
  // The caller has read nothing so far, so the flush can only wait until the 10,000 bytes are
  // handed to the socket, not until they are read.
  Fossil(0x08);
  EXPECT_EQ(Fossil(0x03).ah() & 0x40, 0x40);
  EXPECT_EQ(ReadFor(caller.get(), 1000, screen.size()), screen);
}

TEST_F(FossilTest, FlushOnAPeerThatStopsReadingGivesUpAndDropsCarrier) {
  // A stall limit of 200 ms in place of the default keeps the wait for a peer that never reads
  // short.
  WireSocket(200);
  ShrinkSocketBuffers(mine.get());
  ShrinkSocketBuffers(caller.get());
  // Far more than the buffers hold: the sends wait for room, then the line is given up.
  for (int i = 0; i < 200000 && (Fossil(0x03).al() & 0x80); ++i)
    Fossil(0x01, 'x');
  // Has to return on a line already given up. Should the loop run out with the carrier still up,
  // this flush is what waits out the stall.
  Fossil(0x08);
  EXPECT_EQ(Fossil(0x03).al() & 0x80, 0);
  Fossil(0x01, 'y');  // and a send to a dead line returns at once
}

TEST_F(FossilTest, PurgeOutputDiscardsWhatWasNotSent) {
  WireSocket();
  SendText("gone");
  // No wait point comes between the sends and the purge; one there would already have put "gone"
  // on the socket, out of the driver's reach.
  Fossil(0x09);
  SendText("kept");
  Fossil(0x08);
  EXPECT_EQ(ReadFor(caller.get(), 200), "kept");
}

TEST_F(FossilTest, PurgeInputDiscardsWhatWasReceived) {
  WireSocket();
  WriteAll(caller.get(), "typed ahead");
  pc::WaitPoint(100);
  // Without input known to be waiting, the purge would have nothing to discard and the last check
  // would pass for no reason.
  ASSERT_EQ(Fossil(0x03).ah() & 0x01, 0x01);
  Fossil(0x0A);
  EXPECT_EQ(Fossil(0x03).ah() & 0x01, 0);
}

TEST_F(FossilTest, InitRaisesDtrDeinitLeavesItAndFunction06SetsIt) {
  MemoryLine memory;
  pc::SetComLineForTest(2, &memory);
  Fossil(0x04, 0, 1);
  EXPECT_TRUE(memory.dtr);
  Fossil(0x05, 0, 1);
  EXPECT_TRUE(memory.dtr);  // the caller stays connected for the BBS
  // AL carries the wanted state of DTR. Here it is the helper's default of 0, which lowers the
  // signal; the next call passes 1 and raises it.
  Fossil(0x06, 0, 1);
  EXPECT_FALSE(memory.dtr);
  Fossil(0x06, 1, 1);
  EXPECT_TRUE(memory.dtr);
}

// Pairs the AL byte of function 00h with the termios speed the device must end up with. The top
// three bits select the speed and the low five, 00011 in each case, give eight data bits, no
// parity and one stop bit. A3h is 101 00011, so speed code 5, which is 2400.
struct SpeedCode {
  uint8_t al;
  speed_t code;
};

class FossilSpeed : public FossilTest, public ::testing::WithParamInterface<SpeedCode> {};

TEST_P(FossilSpeed, SetsTheDeviceToTheSpeedOfTheCode) {
  PtyPair pty = MakePty();
  std::string error;
  std::unique_ptr<pc::SerialDevice> device = pc::SerialDevice::Open(pty.slavePath, error);
  ASSERT_TRUE(device) << error;
  pc::SetComLineForTest(1, device.get());
  const pc::Registers r = Fossil(0x00, GetParam().al);
  EXPECT_EQ(r.al() & 0x80, 0x80);  // the status comes back
  termios t{};
  // Terminal settings belong to the terminal and not to a descriptor, so a second open of the same
  // pty sees the speed the driver set.
  Fd probe(open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_EQ(tcgetattr(probe.get(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), GetParam().code);
  // `device` is destroyed when the test body ends, before TearDown runs, so the port must drop its
  // pointer here.
  pc::SetComLineForTest(1, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Codes, FossilSpeed,
                         ::testing::Values(SpeedCode{0x03, B19200}, SpeedCode{0x23, B38400},
                                           SpeedCode{0x43, B300}, SpeedCode{0x63, B600},
                                           SpeedCode{0x83, B1200}, SpeedCode{0xA3, B2400},
                                           SpeedCode{0xC3, B4800}, SpeedCode{0xE3, B9600}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so the byte
                           // is spelled out: 23h gives "AL23h".
                           static const char kHex[] = "0123456789ABCDEF";
                           const uint8_t al = info.param.al;
                           return std::string("AL") + kHex[al >> 4] + kHex[al & 0xF] + "h";
                         });

// The extended call sets the speeds function 00h has no code for, exactly.
TEST_F(FossilTest, TheExtendedCallSetsTheSpeedExactly) {
  MemoryLine memory;
  pc::SetComLineForTest(2, &memory);
  for (const uint32_t bps : {115200u, 57600u, 14400u, 300u}) {
    pc::Registers r;
    r.set_ah(0x1E);
    // The speed is split over two registers, low half in BX and high half in CX. 115200 is 1C200h,
    // so BX is C200h and CX is 1; the other three speeds fit in BX alone.
    r.bx = static_cast<uint16_t>(bps & 0xFFFF);
    r.cx = static_cast<uint16_t>(bps >> 16);
    r.dx = 1;
    pc::Intr(0x14, r);
    EXPECT_EQ(memory.speed, bps);
    EXPECT_EQ(r.al() & 0x80, 0x80) << "the status comes back";
  }
  pc::Registers zero;
  zero.set_ah(0x1E);
  zero.dx = 1;
  pc::Intr(0x14, zero);
  // 300 is the last speed of the loop above, so finding it again shows that the zero never reached
  // the line.
  EXPECT_EQ(memory.speed, 300u) << "a speed of 0 changes nothing";
  pc::SetComLineForTest(2, nullptr);
}

// Every kind of line loses its carrier when the caller goes; the driver's status shows it.
struct CarrierCase {
  // Becomes the name of the test too, so it is limited to letters, digits and underscores.
  const char* what;
  // Makes the line, wires it to COM1 and gives the way to make the caller go away.
  std::function<std::function<void()>(std::unique_ptr<pc::LineEndpoint>&)> make;
};

class FossilCarrier : public FossilTest, public ::testing::WithParamInterface<CarrierCase> {};

TEST_P(FossilCarrier, DropsWhenTheCallerGoes) {
  std::unique_ptr<pc::LineEndpoint> endpoint;
  const std::function<void()> hangUp = GetParam().make(endpoint);
  // A maker that fails leaves the endpoint null, and the case stops here.
  ASSERT_TRUE(endpoint);
  pc::SetComLineForTest(1, endpoint.get());
  pc::WaitPoint(0);
  ASSERT_EQ(Fossil(0x03).al() & 0x80, 0x80);
  hangUp();
  // The loss is noticed at a wait point and may take several, so up to 20 are run, ending as soon
  // as the carrier bit falls.
  for (int i = 0; i < 20 && (Fossil(0x03).al() & 0x80); ++i)
    pc::WaitPoint(50);
  EXPECT_EQ(Fossil(0x03).al() & 0x80, 0);
  pc::SetComLineForTest(1, nullptr);
}

// A line on a socketpair that owns its end; the caller's end is given back.
std::shared_ptr<FdPair> SocketLine(std::unique_ptr<pc::LineEndpoint>& out) {
  // Shared because std::function needs a callable it can copy. The closure that captures the pair
  // also keeps the caller's end open until it hangs up.
  auto p = std::make_shared<FdPair>(MakeSocketPair());
  // Ownership passes to the line, whose third option is true; the pair must no longer close this
  // descriptor.
  const int fd = p->mine.Release();
  out = std::make_unique<pc::FdLine>(fd, fd, pc::FdLine::Options{"fd", false, true});
  return p;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FossilCarrier,
    ::testing::Values(
        CarrierCase{"socketpair",
                    [](std::unique_ptr<pc::LineEndpoint>& out) -> std::function<void()> {
                      std::shared_ptr<FdPair> p = SocketLine(out);
                      return [p] { p->theirs.Close(); };
                    }},
        CarrierCase{"pipes",
                    [](std::unique_ptr<pc::LineEndpoint>& out) -> std::function<void()> {
                      auto p = std::make_shared<PipeLine>(MakePipeLine());
                      out = std::make_unique<pc::FdLine>(p->machineIn.Release(),
                                                         p->machineOut.Release(),
                                                         pc::FdLine::Options{"pipes", false, true});
                      // Closing the caller's writing end gives the machine end of file on its
                      // input, and that alone has to count as a hang-up.
                      return [p] { p->callerOut.Close(); };
                    }},
        CarrierCase{"pty_device",
                    [](std::unique_ptr<pc::LineEndpoint>& out) -> std::function<void()> {
                      auto pty = std::make_shared<PtyPair>(MakePty());
                      std::string error;
                      out = pc::SerialDevice::Open(pty->slavePath, error);
                      // Closing the master side hangs up the terminal on the slave side, which the
                      // device has open.
                      return [pty] { pty->master.Close(); };
                    }},
        CarrierCase{
            "telnet_listener",
            [](std::unique_ptr<pc::LineEndpoint>& out) -> std::function<void()> {
              pc::TcpListener listener;
              std::string error;
              // Port 0 lets the system choose a free port, which Port() reports. On failure the
              // endpoint stays null and the test stops at its assertion.
              if (!listener.Listen("", "0", error)) return [] {};
              // The kernel completes the connection while it is still queued on the listener, so
              // one thread can connect first and accept afterwards.
              auto client = std::make_shared<Fd>(ConnectLoopback("127.0.0.1", listener.Port()));
              const int fd = listener.WaitForCaller();
              out = std::make_unique<pc::FdLine>(fd, fd, pc::FdLine::Options{"tcp", true, true});
              return [client] { client->Close(); };
            }},
        CarrierCase{"hangup_signal",
                    [](std::unique_ptr<pc::LineEndpoint>& out) -> std::function<void()> {
                      std::shared_ptr<FdPair> p =
                          SocketLine(out);  // the caller stays; the session goes
                      // Capturing `p` keeps the caller's socket open, so only the signal can bring
                      // the carrier down. The handlers go in first because the default action of
                      // SIGHUP ends the process.
                      return [p] {
                        pc::InstallSignalHandlers();
                        raise(SIGHUP);
                      };
                    }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(FossilTest, HangupWithNoLineEndsTheProgram) {
  pc::InstallSignalHandlers();
  raise(SIGHUP);
  // The raise itself returns; the exit comes at the next wait point, as no port has a line whose
  // carrier could drop instead. SIGHUP is 1, so the code is 129.
  EXPECT_EQ(ExitCodeOf([] { pc::WaitPoint(0); }), 128 + SIGHUP);
}

}  // namespace
