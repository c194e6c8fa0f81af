// The 8259 pair: requests raised on IRQ lines reach the handlers in the vector table through
// the bus, in priority order, as masks and in-service bits allow.
#include "pc/machine/pic8259.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/host/idle.h"
#include "pc/machine/board.h"
#include "pc/machine/interrupts.h"
#include "pc/machine/isa.h"
#include "tests/support/board_fixture.h"

namespace {

std::vector<int>& Log() {
  static std::vector<int> log;
  return log;
}

// Handlers that log their vector; the ones named Eoi also end the interrupt on the master (and
// the slave for slave lines), the others leave it in service.
template <uint8_t Vector>
void Note(pc::Registers&) {
  Log().push_back(Vector);
}
template <uint8_t Vector>
void NoteEoi(pc::Registers&) {
  Log().push_back(Vector);
  if (Vector >= 0x70) pc::OutPort(0xA0, 0x20);
  pc::OutPort(0x20, 0x20);
}

class PicTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    Log().clear();
    pc::OutPort(0x21, 0x00);  // every master line open
  }
  // A pulse: the line goes up and down again, as an edge-triggered input sees a request.
  static void Pulse(int irq) {
    pc::Pics().SetIrq(irq, true);
    pc::Pics().SetIrq(irq, false);
  }
  static uint8_t ReadIsr(uint16_t command) {
    pc::OutPort(command, 0x0B);
    const uint8_t isr = pc::InPort(command);
    pc::OutPort(command, 0x0A);
    return isr;
  }
};

TEST_F(PicTest, AMaskedLineWaitsUntilItIsUnmasked) {
  pc::SetIntVec(0x0C, NoteEoi<0x0C>);
  pc::OutPort(0x21, 0x10);
  Pulse(4);
  pc::WaitPoint(0);
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(pc::InPort(0x20) & 0x10, 0x10);  // IRR holds it
  pc::OutPort(0x21, 0x00);
  EXPECT_EQ(Log(), std::vector<int>{0x0C});
  EXPECT_EQ(pc::InPort(0x20), 0);
  EXPECT_EQ(ReadIsr(0x20), 0);
}

TEST_F(PicTest, NothingIsDeliveredWhileInterruptsAreOff) {
  pc::SetIntVec(0x0B, NoteEoi<0x0B>);
  pc::Cli();
  Pulse(3);
  pc::InPort(0x21);
  pc::WaitPoint(0);
  EXPECT_TRUE(Log().empty());
  pc::Sti();
  EXPECT_EQ(Log(), std::vector<int>{0x0B});
}

TEST_F(PicTest, InServiceBlocksLowerPrioritiesUntilEndOfInterrupt) {
  pc::SetIntVec(0x0B, Note<0x0B>);
  pc::SetIntVec(0x0C, Note<0x0C>);
  pc::SetIntVec(0x0D, Note<0x0D>);
  Pulse(4);
  pc::WaitPoint(0);
  EXPECT_EQ(ReadIsr(0x20), 0x10);
  Pulse(5);  // lower than 4: waits
  pc::WaitPoint(0);
  EXPECT_EQ(Log(), std::vector<int>{0x0C});
  Pulse(3);  // higher than 4: gets through
  pc::WaitPoint(0);
  EXPECT_EQ(Log(), (std::vector<int>{0x0C, 0x0B}));
  EXPECT_EQ(ReadIsr(0x20), 0x18);
  pc::OutPort(0x20, 0x20);  // ends 3, the highest in service; 4 still blocks 5
  EXPECT_EQ(ReadIsr(0x20), 0x10);
  EXPECT_EQ(Log().size(), 2u);
  pc::OutPort(0x20, 0x20);  // ends 4: 5 comes
  EXPECT_EQ(Log(), (std::vector<int>{0x0C, 0x0B, 0x0D}));
  pc::OutPort(0x20, 0x64);  // specific end of interrupt for line 4: nothing there, 5 stays
  EXPECT_EQ(ReadIsr(0x20), 0x20);
  pc::OutPort(0x20, 0x65);
  EXPECT_EQ(ReadIsr(0x20), 0);
}

TEST_F(PicTest, ALineHeldUpRequestsOnceUntilItFallsAndRisesAgain) {
  pc::SetIntVec(0x0C, NoteEoi<0x0C>);
  pc::Pics().SetIrq(4, true);
  pc::WaitPoint(0);
  pc::Pics().SetIrq(4, true);
  pc::WaitPoint(0);
  EXPECT_EQ(Log().size(), 1u);
  pc::Pics().SetIrq(4, false);
  pc::Pics().SetIrq(4, true);
  pc::WaitPoint(0);
  EXPECT_EQ(Log().size(), 2u);
}

TEST_F(PicTest, ASlaveLineComesThroughTheCascade) {
  pc::SetIntVec(0x72, Note<0x72>);
  pc::OutPort(0xA1, 0xFB);  // only IRQ 10 open on the slave
  pc::OutPort(0x21, 0x04);  // but the cascade is masked
  Pulse(10);
  pc::WaitPoint(0);
  EXPECT_TRUE(Log().empty());
  pc::OutPort(0x21, 0x00);
  EXPECT_EQ(Log(), std::vector<int>{0x72});
  EXPECT_EQ(ReadIsr(0x20), 0x04);
  EXPECT_EQ(ReadIsr(0xA0), 0x04);
  // A second request on the slave waits for both ends of interrupt.
  Pulse(10);
  pc::OutPort(0x20, 0x20);
  EXPECT_EQ(Log().size(), 1u);
  pc::OutPort(0xA0, 0x20);
  EXPECT_EQ(Log().size(), 2u);
}

TEST_F(PicTest, AMaskedSlaveLineStaysOffTheMaster) {
  pc::SetIntVec(0x73, NoteEoi<0x73>);
  Pulse(11);  // the BIOS left every slave line masked
  pc::WaitPoint(0);
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(pc::InPort(0x20) & 0x04, 0);
  pc::OutPort(0xA1, 0xF7);
  EXPECT_EQ(Log(), std::vector<int>{0x73});
}

TEST_F(PicTest, Irq2OnTheBusArrivesAsIrq9) {
  pc::SetIntVec(0x71, NoteEoi<0x71>);
  pc::OutPort(0xA1, 0xFD);
  Pulse(2);
  EXPECT_EQ(Log(), std::vector<int>{});
  pc::WaitPoint(0);
  EXPECT_EQ(Log(), std::vector<int>{0x71});
}

TEST_F(PicTest, InitialisationMovesTheVectorBase) {
  pc::SetIntVec(0x51, NoteEoi<0x51>);
  pc::OutPort(0x20, 0x11);            // ICW1: cascade, ICW4 follows
  pc::OutPort(0x21, 0x50);            // ICW2
  pc::OutPort(0x21, 0x04);            // ICW3
  pc::OutPort(0x21, 0x01);            // ICW4
  EXPECT_EQ(pc::InPort(0x21), 0x00);  // initialisation clears the mask
  Pulse(1);
  pc::WaitPoint(0);
  EXPECT_EQ(Log(), std::vector<int>{0x51});
}

TEST_F(PicTest, AnUnhookedLineIsMaskedAndEnded) {
  Pulse(5);  // vector 0Dh leads nowhere
  pc::WaitPoint(0);
  EXPECT_EQ(pc::InPort(0x21), 0x20);
  EXPECT_EQ(ReadIsr(0x20), 0);
  pc::SetIntVec(0x0B, NoteEoi<0x0B>);
  Pulse(3);  // the lines below are not blocked
  pc::WaitPoint(0);
  EXPECT_EQ(Log(), std::vector<int>{0x0B});
}

TEST_F(PicTest, TheBiosMasksAreInPlaceAtStart) {
  pc::ResetBoardForTest();
  EXPECT_EQ(pc::InPort(0x21), pc::Pic8259Pair::kBiosMasterMask);
  EXPECT_EQ(pc::InPort(0xA1), pc::Pic8259Pair::kBiosSlaveMask);
}

}  // namespace
