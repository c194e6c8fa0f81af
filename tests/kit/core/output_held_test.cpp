// The caller's modem holding the door's output back (CTS off) with the carrier up, through the
// port layer, the internal driver and the UART model: the output waits as long as the caller
// has time, loses nothing, and the time limit and the sysop's F10 keep working meanwhile.
#include <gtest/gtest.h>

#include "kit/core/input.h"
#include "kit/core/output.h"
#include "kit/serial/port.h"
#include "kit/serial/uart.h"
#include "kit/state/door_state.h"
#include "pc/host/clock.h"
#include "pc/host/keyboard.h"
#include "pc/machine/board.h"
#include "tests/support/board_fixture.h"
#include "tests/support/kit_fixture.h"

using namespace korvex;

namespace {

// A modem that holds CTS off until a moment of the test's clock. Each look at its lines lets a
// second pass, so that a long hold takes no real time.
class HoldingModem : public MemoryLine {
 public:
  explicit HoldingModem(TestClock& clock) : clock_(clock) {}
  bool ClearToSend() const override {
    if (clock_.ms < ctsBackAtMs) clock_.Advance(1000);
    if (clock_.ms >= ctsBackAtMs && sentWhileHeld < 0)
      sentWhileHeld = static_cast<int>(sent.size());
    return clock_.ms >= ctsBackAtMs;
  }
  uint64_t ctsBackAtMs = UINT64_MAX;
  mutable int sentWhileHeld = -1;

 private:
  TestClock& clock_;
};

class OutputHeldTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    pc::SetComLineForTest(1, &modem);
    pc::ResetBoardForTest();
    for (int v = 0x08; v <= 0x0F; ++v)
      pc::SetIntVec(static_cast<uint8_t>(v), pc::IgnoreInterrupt);
    FreshPortLayer();
    StartLocal();
    Door.LocalMode = false;
    Door.ComPort = 1;
    Door.StatusRedraw = false;
    PortUseInternal();
    PortOpen(1);
    ASSERT_TRUE(PortReady);
    PortSetSpeed(38400);
    PortHoldHook = WhileOutputHeld;
  }
  void TearDown() override {
    UartCloseAll();
    ResetUartDriver();
    pc::SetComLineForTest(1, nullptr);
    pc::ResetBoardForTest();
    KitTest::TearDown();
  }
  HoldingModem modem{clock};
};

TEST_F(OutputHeldTest, TwentySecondsOfCtsOffDelayTheOutputAndLoseNothing) {
  modem.ctsBackAtMs = clock.ms + 20'000;
  const uint64_t start = clock.ms;
  WriteText("Hello, caller");
  PortDrain();
  EXPECT_EQ(modem.sent, "Hello, caller");
  EXPECT_EQ(modem.sentWhileHeld, 0) << "nothing went out while CTS was off";
  EXPECT_GE(clock.ms - start, 20'000u);
  EXPECT_FALSE(Door.TimeExpired);
}

TEST_F(OutputHeldTest, TheTimeLimitEndsTheDoorWhileTheOutputIsHeld) {
  Door.TimeLeft = 1;
  EXPECT_EQ(ExitCodeOf([] { WriteText("never"); }), 0);
  EXPECT_TRUE(Door.TimeExpired);
  EXPECT_GE(clock.ms - Door.StartClockMs, 60'000u) << "not before the minute was up";
  EXPECT_EQ(modem.sent, "") << "no line end could go out";
}

TEST_F(OutputHeldTest, F10EndsTheDoorWhileTheOutputIsHeld) {
  PressFunctionKey(10);
  EXPECT_EQ(ExitCodeOf([] { WriteText("never"); }), 0);
  EXPECT_EQ(modem.sent, "");
}

TEST_F(OutputHeldTest, OtherSysopKeysActAndTypedKeysWaitForTheNextKeyWait) {
  modem.ctsBackAtMs = clock.ms + 5'000;
  TypeLocal("x");
  PressFunctionKey(7);
  PressFunctionKey(2);
  TypeLocal("y");
  WriteText("ok");
  EXPECT_EQ(modem.sent, "ok");
  EXPECT_EQ(Door.TimeAdjust, 5);
  EXPECT_FALSE(Door.InChat);
  // x, then F2 (0 and its scan code), then y, as they were typed.
  ASSERT_TRUE(pc::KeyInBuffer());
  EXPECT_EQ(pc::TakeKey(), 'x');
  EXPECT_EQ(pc::TakeKey(), 0);
  EXPECT_EQ(pc::TakeKey(), 0x3C);
  EXPECT_EQ(pc::TakeKey(), 'y');
  EXPECT_FALSE(pc::KeyInBuffer());
}

TEST_F(OutputHeldTest, TheCallerHangingUpEndsTheHold) {
  modem.ctsBackAtMs = clock.ms + 3'600'000;
  Door.TimeLeft = 120;
  // Hang up after ten seconds of hold.
  pc::SetMonotonicClockForTest([this] {
    if (clock.ms > clock.kStartMs + 10'000) modem.carrier = false;
    return clock.ms;
  });
  EXPECT_EQ(ExitCodeOf([] { WriteText("never"); }), 0);
  EXPECT_FALSE(Door.TimeExpired);
  EXPECT_EQ(modem.sent, "");
}

// A port table that names an IRQ line above 15: the driver refuses the open, and the door ends
// at its first output with the carrier message instead of running on silent.
TEST_F(OutputHeldTest, APortTheDriverDidNotOpenHasNoCarrier) {
  UartCloseAll();
  uint16_t bases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
  uint8_t irqs[4] = {16, 3, 4, 3};
  PortSetTable(bases, irqs);
  PortOpen(1);
  EXPECT_FALSE(PortReady);
  modem.ctsBackAtMs = 0;
  EXPECT_FALSE(PortCarrier());
  EXPECT_EQ(ExitCodeOf([] { WriteText("hello"); }), 0);
  EXPECT_TRUE(Door.CarrierDropped);
  EXPECT_EQ(modem.sent, "");
}

}  // namespace
