// The FOSSIL binding and the port layer's FOSSIL half, register by register: every interrupt 14h
// call is recorded on its way to the machine's FOSSIL driver.
#include <gtest/gtest.h>

#include <vector>

#include "kit/serial/fossil.h"
#include "kit/serial/port.h"
#include "pc/host/idle.h"
#include "pc/machine/fossil.h"
#include "pc/machine/interrupts.h"
#include "tests/support/kit_fixture.h"

using namespace korvex;

namespace {

std::vector<pc::Registers> calls;

void Recorder(pc::Registers& r) {
  calls.push_back(r);
  pc::FossilService(r);
}

class FossilCalls : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    calls.clear();
    pc::SetIntVec(0x14, Recorder);
    PortUseFossil();
  }
  std::vector<uint8_t> Functions() const {
    std::vector<uint8_t> f;
    for (const pc::Registers& r : calls)
      f.push_back(r.ah());
    return f;
  }
};

TEST_F(FossilCalls, SpeedCodes) {
  struct Case {
    int32_t bps;
    uint8_t al;
  };
  const Case cases[] = {{300, 0x43},  {600, 0x63},  {1200, 0x83},  {2400, 0xA3},
                        {4800, 0xC3}, {9600, 0xE3}, {19200, 0x03}, {38400, 0x23}};
  for (const Case& c : cases) {
    calls.clear();
    FossilSetSpeed(c.bps);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].ah(), 0x00);
    EXPECT_EQ(calls[0].al(), c.al) << c.bps;
  }
}

// Function 00h has no code for 57600 or 115200 (the table's would set 300 or 1200 bps, and any
// other speed 19200): those are asked for exactly through the extended call, and a speed of 0
// or less is not set at all.
TEST_F(FossilCalls, SpeedsWithoutACodeGoThroughTheExtendedCall) {
  for (const int32_t bps : {57600, 76800, 115200, 14400, 230400}) {
    SCOPED_TRACE(bps);
    calls.clear();
    FossilSetSpeed(bps);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].ah(), 0x1E);
    EXPECT_EQ(static_cast<uint32_t>(calls[0].cx) << 16 | calls[0].bx, static_cast<uint32_t>(bps));
    EXPECT_EQ(calls[0].dx, FossilPort);
  }
  for (const int32_t bps : {0, -1}) {
    calls.clear();
    FossilSetSpeed(bps);
    EXPECT_TRUE(calls.empty()) << bps;
  }
  // A driver that has no extended call: the port keeps its speed.
  pc::SetComLineForTest(1, &caller);
  PortOpen(1);
  PortSetSpeed(9600);
  EXPECT_EQ(caller.speed, 9600u);
  pc::SetIntVec(0x14, [](pc::Registers& r) {
    if (r.ah() <= 0x0A) pc::FossilService(r);
  });
  PortSetSpeed(115200);
  EXPECT_EQ(caller.speed, 9600u);
}

// The table of function 00h's codes itself, as a driver would read AL.
TEST(FossilSpeedSetting, TheCodesOfTheTable) {
  EXPECT_EQ(FossilSpeedSetting(57600), 0x43);
  EXPECT_EQ(FossilSpeedSetting(115200), 0x83);
  EXPECT_EQ(FossilSpeedSetting(14400), 0x03);
  EXPECT_FALSE(FossilSpeedHasCode(57600));
  EXPECT_TRUE(FossilSpeedHasCode(38400));
}

TEST_F(FossilCalls, ReceiveWithNothingWaitingMakesOneStatusCall) {
  PortOpen(1);
  calls.clear();
  EXPECT_EQ(FossilReceive(), 0);
  EXPECT_EQ(Functions(), std::vector<uint8_t>{0x03});
  caller.Type("a");
  pc::WaitPoint(0);
  calls.clear();
  EXPECT_EQ(FossilReceive(), 'a');
  EXPECT_EQ(Functions(), (std::vector<uint8_t>{0x03, 0x02}));
}

TEST_F(FossilCalls, OpenDeinitialisesThenInitialisesWithNoBreakFlagAddress) {
  pc::SetComLineForTest(2, &caller);
  PortOpen(2);
  ASSERT_EQ(Functions(), (std::vector<uint8_t>{0x05, 0x04}));
  EXPECT_EQ(calls[1].bx, 0x0000);
  EXPECT_EQ(calls[1].dx, 1) << "COM2 is FOSSIL port 1";
  EXPECT_TRUE(PortReady);
  EXPECT_EQ(FossilPort, 1);
}

TEST_F(FossilCalls, XfossilOnlyPurgesAndNeedsNoSignature) {
  pc::SetIntVec(0x14, [](pc::Registers& r) { calls.push_back(r); });  // no driver answers
  PortOpen(1, true);
  EXPECT_EQ(Functions(), (std::vector<uint8_t>{0x09, 0x0A}));
  EXPECT_TRUE(PortReady);
  calls.clear();
  PortSetSpeed(38400);
  EXPECT_TRUE(calls.empty()) << "the speed stays as the BBS set it";
}

TEST_F(FossilCalls, CloseDeinitialisesFossilPortWhateverPortItIsGiven) {
  PortOpen(3);
  calls.clear();
  PortClose(1);
  ASSERT_EQ(Functions(), std::vector<uint8_t>{0x05});
  EXPECT_EQ(calls[0].dx, 2);
}

TEST_F(FossilCalls, PortZeroGivesFossilPortFFFFAndNoDriverAnswers) {
  PortOpen(0);
  EXPECT_EQ(FossilPort, 0xFFFF);
  EXPECT_FALSE(PortReady);
  EXPECT_FALSE(PortCarrier());
}

TEST_F(FossilCalls, DrainFlushesTheOutput) {
  PortOpen(1);
  calls.clear();
  PortSendByte('z');
  PortDrain();
  EXPECT_EQ(Functions(), (std::vector<uint8_t>{0x01, 0x08}));
  EXPECT_EQ(caller.sent, "z");
}

}  // namespace
