// The FOSSIL binding and the port layer's FOSSIL half, register by register: every interrupt 14h
// call is recorded on its way to the machine's FOSSIL driver.
#include <gtest/gtest.h>

#include <vector>

#include "kit/core/door_state.h"
#include "kit/serial/fossil.h"
#include "kit/serial/port.h"
#include "pc/fossil.h"
#include "pc/idle.h"
#include "pc/interrupts.h"
#include "tests/support/kit_fixture.h"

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
    for (const pc::Registers& r : calls) f.push_back(r.ah());
    return f;
  }
};

TEST_F(FossilCalls, SpeedCodes) {
  struct Case {
    int32_t bps;
    uint8_t al;
  };
  const Case cases[] = {{300, 0x43},   {600, 0x63},   {1200, 0x83},  {2400, 0xA3},
                        {4800, 0xC3},  {9600, 0xE3},  {19200, 0x03}, {38400, 0x23},
                        {57600, 0x43}, {76800, 0x63}, {115200, 0x83}, {14400, 0x03},
                        {0, 0x03},     {-1, 0x03}};
  for (const Case& c : cases) {
    calls.clear();
    FossilSetSpeed(c.bps);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].ah(), 0x00);
    EXPECT_EQ(calls[0].al(), c.al) << c.bps;
  }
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
  Door.SkipFossilInit = true;
  pc::SetIntVec(0x14, [](pc::Registers& r) { calls.push_back(r); });  // no driver answers
  PortOpen(1);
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
