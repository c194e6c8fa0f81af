// The bus: port decoding, the interrupt flag and where interrupts are delivered.
#include "pc/machine/isa.h"

#include <gtest/gtest.h>

#include "pc/host/idle.h"
#include "pc/machine/board.h"
#include "pc/machine/pic8259.h"
#include "tests/support/board_fixture.h"

namespace {

using IsaTest = BoardTest;

struct Seen {
  int calls = 0;
  bool flagInHandler = true;
};
Seen& Handled() {
  static Seen seen;
  return seen;
}

void Handler(pc::Registers&) {
  ++Handled().calls;
  Handled().flagInHandler = pc::InterruptsEnabled();
  // A port access inside the handler delivers nothing, even with a request waiting.
  if (Handled().calls == 1) {
    pc::Pics().SetIrq(3, false);
    pc::Pics().SetIrq(3, true);
    pc::InPort(0x21);
  }
  pc::OutPort(0x20, 0x20);
}

TEST_F(IsaTest, APortNothingAnswersReadsAllOnes) {
  EXPECT_EQ(pc::InPort(0x0300), 0xFF);
  pc::OutPort(0x0300, 0x12);
  EXPECT_EQ(pc::InPort(0x0300), 0xFF);
}

TEST_F(IsaTest, InterruptsArriveAtStiAndRunWithTheFlagOff) {
  Handled() = Seen{};
  pc::SetIntVec(0x0B, Handler);
  pc::OutPort(0x21, 0x00);
  pc::Cli();
  EXPECT_FALSE(pc::InterruptsEnabled());
  pc::Pics().SetIrq(3, true);
  pc::InPort(0x21);
  EXPECT_EQ(Handled().calls, 0);
  pc::Sti();
  // The first run, then the request its own pulse latched, once the first had ended.
  EXPECT_EQ(Handled().calls, 2);
  EXPECT_FALSE(Handled().flagInHandler);
  EXPECT_TRUE(pc::InterruptsEnabled());
}

TEST_F(IsaTest, AWaitPointDeliversWhatIsPending) {
  Handled() = Seen{};
  pc::SetIntVec(0x0B, Handler);
  pc::OutPort(0x21, 0x00);
  pc::Pics().SetIrq(3, true);
  EXPECT_EQ(Handled().calls, 0);
  pc::WaitPoint(0);
  // The request, then the one its handler's own pulse latched.
  EXPECT_EQ(Handled().calls, 2);
}

TEST_F(IsaTest, APortAccessDeliversAfterItsEffect) {
  Handled() = Seen{};
  pc::SetIntVec(0x0B, Handler);
  pc::Pics().SetIrq(3, true);  // IRQ 3 is masked by the BIOS
  pc::WaitPoint(0);
  EXPECT_EQ(Handled().calls, 0);
  pc::OutPort(0x21, 0x00);
  // The unmasked request, then the one its handler's own pulse latched.
  EXPECT_EQ(Handled().calls, 2);
}

TEST_F(IsaTest, AFreshBoardForgetsEverything) {
  pc::OutPort(0x21, 0x00);
  pc::OutPort(0x3FF, 0x77);
  pc::Cli();
  pc::ResetBoardForTest();
  EXPECT_TRUE(pc::InterruptsEnabled());
  EXPECT_EQ(pc::InPort(0x21), pc::Pic8259Pair::kBiosMasterMask);
  EXPECT_EQ(pc::InPort(0x3FF), 0x00);
}

}  // namespace
