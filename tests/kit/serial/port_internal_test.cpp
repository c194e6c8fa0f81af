// The port access layer over the internal driver, the UART models and an in-memory caller.
#include <gtest/gtest.h>

#include <string>

#include "kit/serial/port.h"
#include "kit/serial/uart.h"
#include "pc/host/idle.h"
#include "pc/machine/interrupts.h"
#include "tests/support/board_fixture.h"
#include "tests/support/halt_trap.h"
#include "tests/support/test_clock.h"

using namespace korvex;

namespace {

class PortInternalTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    FreshPortLayer();
    PortUseInternal();
  }
  // Closing comes first because it still works on the UART registers and interrupt vectors, which
  // need the board that BoardTest::TearDown takes away.
  void TearDown() override {
    UartCloseAll();
    ResetUartDriver();
    ResetPortLayer();
    BoardTest::TearDown();
  }

  // ASSERT_TRUE leaves only this helper when the open fails: the speed is then never set and the
  // calling test runs on.
  static void Open(uint8_t port, int32_t bps = 38400) {
    PortOpen(port);
    ASSERT_TRUE(PortReady);
    PortSetSpeed(bps);
  }
  static void Send(const std::string& text) {
    for (char c : text)
      PortSendByte(static_cast<uint8_t>(c));
  }
  // Reads as the door's key wait does: carrier test, then a byte if one is waiting.
  static std::string Receive(size_t count, size_t passes) {
    std::string got;
    // Passes without a byte count too, so the loop ends on a silent line and the result can be
    // shorter than count.
    for (size_t i = 0; i < passes && got.size() < count; ++i) {
      if (!PortCarrier()) break;
      if (PortByteWaiting()) got += static_cast<char>(PortReceiveByte());
    }
    return got;
  }
};

TEST_F(PortInternalTest, OpenAndSpeedProgramTheLine) {
  Open(2, 19200);
  EXPECT_EQ(ActivePort, 2);
  EXPECT_TRUE(UartIsOpen(2));
  EXPECT_EQ(Line(2).speed, 19200u);
  EXPECT_EQ(pc::GetIntVec(0x0B), UartInterrupt);
}

TEST_F(PortInternalTest, BytesGoBothWaysInOrder) {
  Open(1);
  Send("Hello, caller\r\n");
  PortDrain();
  EXPECT_EQ(Line(1).sent, "Hello, caller\r\n");
  // The length is given because the literal would otherwise end at its NUL, and the zero byte is
  // the one worth testing.
  Line(1).Type(std::string("ab\0c", 4));
  EXPECT_EQ(Receive(4, 100), std::string("ab\0c", 4));
  EXPECT_FALSE(PortByteWaiting());
  EXPECT_EQ(PortReceiveByte(), 0);
}

TEST_F(PortInternalTest, AFloodIsReadWithoutLossByAReaderThatKeepsUp) {
  Open(1);
  std::string flood(1 << 20, '\0');
  // The i / 251 term breaks the period of 256: byte 0 is 0, but byte 256 is 1792 + 1, which is 1
  // modulo 256. A block lost or repeated therefore shows.
  for (size_t i = 0; i < flood.size(); ++i)
    flood[i] = static_cast<char>(i * 7 + i / 251);
  Line(1).Type(flood);
  const std::string got = Receive(flood.size(), flood.size() * 3);
  EXPECT_EQ(got.size(), flood.size());
  EXPECT_TRUE(got == flood);
  EXPECT_EQ(UartPortStatus(1) & RxOverrun, 0);
}

TEST_F(PortInternalTest, AFloodNobodyReadsFillsTheRingWithItsFirstBytes) {
  Open(1);
  std::string flood(10000, '\0');
  for (size_t i = 0; i < flood.size(); ++i)
    flood[i] = static_cast<char>('A' + i % 26);
  Line(1).Type(flood);
  // Each carrier test gives the UART one moment to take a byte, so 5000 of the 10000 bytes leave
  // the line. The ring keeps the first ReceiveBufferSize of them and the rest are dropped, which
  // sets RxOverrun.
  for (int i = 0; i < 5000; ++i)
    PortCarrier();
  EXPECT_EQ(UartFreeSpace(1, 'I'), 0);
  EXPECT_NE(UartPortStatus(1) & RxOverrun, 0);
  std::string got;
  while (!(UartPortStatus(1) & RxEmpty))
    got += static_cast<char>(PortReceiveByte());
  EXPECT_EQ(got, flood.substr(0, ReceiveBufferSize));
  // What the UART has not taken yet is still with the line.
  EXPECT_EQ(Line(1).input.size(), flood.size() - 5000);
}

TEST_F(PortInternalTest, CarrierFollowsTheLine) {
  Open(1);
  EXPECT_TRUE(PortCarrier());
  Line(1).carrier = false;
  EXPECT_FALSE(PortCarrier());
}

TEST_F(PortInternalTest, ASendWaitsForClearToSend) {
  Open(1);
  // The hook is a lambda without captures and can reach its state only through statics. They
  // outlive the test body, so both are set again before the hook goes in.
  static MemoryLine* line;
  static int waits;
  line = &Line(1);
  waits = 0;
  const pc::IdleHook raiseCtsLater = [] {
    if (++waits == 3) line->cts = true;
  };
  pc::AddIdleHook(raiseCtsLater);
  Line(1).cts = false;
  PortSendByte('!');
  // The hook is taken out before the checks, so that no later wait counts or touches this line.
  pc::RemoveIdleHook(raiseCtsLater);
  EXPECT_EQ(waits, 3) << "CTS rises in the third wait and the byte goes out right after it";
  EXPECT_EQ(Line(1).sent, "!");
}

TEST_F(PortInternalTest, CarrierLostWhileASendWaitsEndsTheProgram) {
  Open(1);
  Line(1).room = false;
  PortSendByte('a');  // the holding register keeps it
  Line(1).carrier = false;
  // With 'a' stuck in the holding register, 'b' has to wait. The wait sees the missing carrier and
  // halts with code 0, which ExitCodeOf catches.
  EXPECT_EQ(ExitCodeOf([] { PortSendByte('b'); }), 0);
}

TEST_F(PortInternalTest, ALineThatNeverTakesTheByteEndsTheProgramAfterTheBound) {
  TestClock clock(50);
  Open(1);
  Line(1).room = false;
  PortSendByte('a');
  const uint64_t before = clock.ms;
  EXPECT_EQ(ExitCodeOf([] { PortSendByte('b'); }), 0);
  EXPECT_TRUE(Line(1).carrier);  // it ended although the carrier was still there
  EXPECT_GE(clock.ms - before, 5000u) << "not before its bound";
}

TEST_F(PortInternalTest, OpenClosesWhatTheDriverStillHolds) {
  // Port 3 is opened straight at the driver, so the port layer has no open of its own to go by and
  // must ask the driver.
  ASSERT_TRUE(UartOpen(3, 16, 16));
  Open(1);
  EXPECT_FALSE(UartIsOpen(3));
  EXPECT_TRUE(UartIsOpen(1));
}

TEST_F(PortInternalTest, APortOutsideOneToFourIsDeadButHarmless) {
  // 0 and 5 lie just outside the range on either side.
  for (uint8_t port : {0, 5}) {
    PortOpen(port);
    EXPECT_FALSE(PortReady);
    PortSetSpeed(9600);
    Send("lost");
    EXPECT_FALSE(PortByteWaiting());
    EXPECT_EQ(PortReceiveByte(), 0);
    EXPECT_FALSE(PortCarrier());
    PortDrain();
    PortClose(port);
  }
  for (int p = 1; p <= 4; ++p)
    EXPECT_EQ(Line(p).sent, "");
}

TEST_F(PortInternalTest, CloseLeavesTheCallerConnected) {
  Open(2);
  Send("bye");
  PortDrain();
  PortClose(2);
  EXPECT_FALSE(UartIsOpen(2));
  // Offset 4 is the modem control register, and 0Bh is DTR (01h), RTS (02h) and OUT2 (08h).
  // Dropping DTR would make a modem hang up.
  EXPECT_EQ(pc::InPort(0x2F8 + 4), 0x0B);
  EXPECT_TRUE(PortCarrier());
  EXPECT_EQ(Line(2).sent, "bye");
}

}  // namespace
