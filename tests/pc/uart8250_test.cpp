// The 8250 model, driven through its I/O ports as a program would.
#include "pc/machine/uart8250.h"

#include <gtest/gtest.h>

#include "pc/host/idle.h"
#include "pc/machine/board.h"
#include "pc/machine/isa.h"
#include "pc/machine/machine.h"
#include "pc/machine/pic8259.h"
#include "tests/support/board_fixture.h"

namespace {

constexpr uint16_t kCom1 = 0x3F8;
// Each offset is named for one of its uses only. Writing kRbr reaches THR, or the low divisor byte
// while DLAB is on; kIer is then the high divisor byte; and writing kIir reaches the FIFO control
// register of a 16550.
constexpr uint16_t kRbr = kCom1 + 0, kIer = kCom1 + 1, kIir = kCom1 + 2, kLcr = kCom1 + 3,
                   kMcr = kCom1 + 4, kLsr = kCom1 + 5, kMsr = kCom1 + 6, kScr = kCom1 + 7;

class UartModelTest : public BoardTest {
 protected:
  // With interrupts off nothing is delivered and the line moves only at wait points, so each
  // step of a test sees exactly what it caused.
  void SetUp() override {
    BoardTest::SetUp();
    pc::Cli();
  }
  // Brings in at most one received byte per call, which is why the tests below count calls as
  // bytes.
  static void LetTimePass() { pc::WaitPoint(0); }
};

// Puts every cause of an interrupt in place at once: an overrun (line status), data ready, THR
// empty and a carrier change (modem status).
void RaiseAllFour(MemoryLine& line) {
  pc::InPort(kMsr);  // attach and take the modem lines as they are
  line.carrier = false;
  pc::WaitPoint(0);
  pc::ComUart(1).ReceiveByte('a');
  // The first byte has not been read yet, so this one causes the overrun.
  pc::ComUart(1).ReceiveByte('b');
  // THRE is raised when its enable bit goes from 0 to 1 while THR is empty. Clearing IER first
  // makes sure the next write is such a change.
  pc::OutPort(kIer, 0x00);
  pc::OutPort(kIer, 0x0F);
}

// IIR shows only the highest cause, and each has its own way of being cleared: reading LSR for
// line status, RBR for received data, IIR itself for THRE and MSR for modem status. The reads
// below follow that order, so each one uncovers the next cause.
TEST_F(UartModelTest, IirNamesTheCausesInPriorityOrder) {
  RaiseAllFour(Line(1));
  EXPECT_EQ(pc::InPort(kIir), pc::IirLineStatus);
  EXPECT_EQ(pc::InPort(kLsr) & (pc::LsrOverrun | pc::LsrDataReady),
            pc::LsrOverrun | pc::LsrDataReady);
  EXPECT_EQ(pc::InPort(kIir), pc::IirReceivedData);
  EXPECT_EQ(pc::InPort(kRbr), 'b');  // the second byte overwrote the first
  EXPECT_EQ(pc::InPort(kIir), pc::IirThre);
  // Identifying THRE acknowledged it.
  EXPECT_EQ(pc::InPort(kIir), pc::IirModemStatus);
  const uint8_t msr = pc::InPort(kMsr);
  // The carrier is gone, so DCD itself is 0 and only its change bit is set.
  EXPECT_EQ(msr & (pc::MsrDcd | pc::MsrDeltaDcd), pc::MsrDeltaDcd);
  EXPECT_EQ(pc::InPort(kIir), pc::IirNoInterrupt);
}

struct CauseCase {
  const char* name;
  uint8_t ierBit;
  uint8_t iir;
};

// UartModelTest already brings in the test base class, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class UartCauseTest : public UartModelTest, public ::testing::WithParamInterface<CauseCase> {};

TEST_P(UartCauseTest, EachEnableBitLetsOnlyItsOwnCauseThrough) {
  RaiseAllFour(Line(1));
  // Masking hides the causes without clearing those still waiting to be read. THRE returns by
  // another way, as setting its bit again raises it anew.
  pc::OutPort(kIer, 0x00);
  EXPECT_EQ(pc::InPort(kIir), pc::IirNoInterrupt);
  pc::OutPort(kIer, GetParam().ierBit);
  EXPECT_EQ(pc::InPort(kIir), GetParam().iir);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, UartCauseTest,
    ::testing::Values(CauseCase{"LineStatus", pc::IerLineStatus, pc::IirLineStatus},
                      CauseCase{"ReceivedData", pc::IerReceivedData, pc::IirReceivedData},
                      CauseCase{"Thre", pc::IerThre, pc::IirThre},
                      CauseCase{"ModemStatus", pc::IerModemStatus, pc::IirModemStatus}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UartModelTest, EnablingThreWhileThrIsEmptyRaisesItAgain) {
  EXPECT_EQ(pc::InPort(kIir), pc::IirNoInterrupt);
  pc::OutPort(kIer, pc::IerThre);
  EXPECT_EQ(pc::InPort(kIir), pc::IirThre);
  // The read before this one acknowledged THRE, though the register is still empty.
  EXPECT_EQ(pc::InPort(kIir), pc::IirNoInterrupt);
  // Writing the bit that is already set is no new event...
  pc::OutPort(kIer, pc::IerThre);
  EXPECT_EQ(pc::InPort(kIir), pc::IirNoInterrupt);
  // ...clearing and setting it is.
  pc::OutPort(kIer, 0x00);
  pc::OutPort(kIer, pc::IerThre);
  EXPECT_EQ(pc::InPort(kIir), pc::IirThre);
}

TEST_F(UartModelTest, ThrHoldsItsByteUntilTheLineHasRoom) {
  pc::OutPort(kIer, pc::IerThre);
  Line(1).room = false;
  pc::OutPort(kRbr, 'x');
  EXPECT_EQ(pc::InPort(kIir), pc::IirNoInterrupt);  // writing THR took the THRE interrupt away
  // The byte sits in the holding register, so neither THR nor the transmitter as a whole counts as
  // empty.
  EXPECT_EQ(pc::InPort(kLsr) & (pc::LsrThre | pc::LsrTemt), 0);
  LetTimePass();
  EXPECT_EQ(Line(1).sent, "");
  Line(1).room = true;
  LetTimePass();
  EXPECT_EQ(Line(1).sent, "x");
  EXPECT_EQ(pc::InPort(kLsr) & (pc::LsrThre | pc::LsrTemt), pc::LsrThre | pc::LsrTemt);
  EXPECT_EQ(pc::InPort(kIir), pc::IirThre);
}

TEST_F(UartModelTest, ABytePassesAtOnceWhenTheLineHasRoom) {
  pc::OutPort(kIer, pc::IerThre);
  // Takes the THRE raised by enabling it, so that the one seen at the end can only come from the
  // byte sent.
  pc::InPort(kIir);
  pc::OutPort(kRbr, 'y');
  EXPECT_EQ(Line(1).sent, "y");
  EXPECT_NE(pc::InPort(kLsr) & pc::LsrThre, 0);
  EXPECT_EQ(pc::InPort(kIir), pc::IirThre);  // the holding register emptied: a new event
}

struct ModemCase {
  const char* name;
  void (*change)(MemoryLine&);
  uint8_t delta;
};

class UartModemTest : public UartModelTest, public ::testing::WithParamInterface<ModemCase> {};

TEST_P(UartModemTest, ALineChangeSetsItsDeltaBitUntilMsrIsRead) {
  // The first read attaches the line and sets the state that later changes are measured against.
  const uint8_t before = pc::InPort(kMsr);
  EXPECT_EQ(before & pc::MsrDeltas, 0);
  GetParam().change(Line(1));
  LetTimePass();
  EXPECT_EQ(pc::InPort(kIir), pc::IirNoInterrupt);  // modem status interrupts are off
  // The change happened while its interrupt was disabled; it is kept and reported as soon as the
  // bit is set.
  pc::OutPort(kIer, pc::IerModemStatus);
  EXPECT_EQ(pc::InPort(kIir), pc::IirModemStatus);
  EXPECT_EQ(pc::InPort(kMsr) & pc::MsrDeltas, GetParam().delta);
  EXPECT_EQ(pc::InPort(kMsr) & pc::MsrDeltas, 0);
  EXPECT_EQ(pc::InPort(kIir), pc::IirNoInterrupt);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, UartModemTest,
    ::testing::Values(
        ModemCase{"CarrierLost", [](MemoryLine& l) { l.carrier = false; }, pc::MsrDeltaDcd},
        ModemCase{"CtsDropped", [](MemoryLine& l) { l.cts = false; }, pc::MsrDeltaCts},
        ModemCase{"Both",
                  [](MemoryLine& l) {
                    l.carrier = false;
                    l.cts = false;
                  },
                  pc::MsrDeltaDcd | pc::MsrDeltaCts}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UartModelTest, MsrShowsTheLine) {
  EXPECT_EQ(pc::InPort(kMsr), pc::MsrDcd | pc::MsrDsr | pc::MsrCts);
  Line(1).cts = false;
  // There is no wait point in between: reading MSR looks at the line itself, so it shows the drop
  // and its change bit at once.
  EXPECT_EQ(pc::InPort(kMsr), pc::MsrDcd | pc::MsrDsr | pc::MsrDeltaCts);
}

// On a PC the UART's interrupt output reaches the controller only through OUT2. Bit 10h of the
// request register is IRQ 4, the one COM1 uses.
TEST_F(UartModelTest, Out2GatesTheIrqLine) {
  pc::OutPort(kIer, pc::IerThre);
  EXPECT_FALSE(pc::ComUart(1).IrqLevel());
  EXPECT_EQ(pc::Pics().Master().Irr() & 0x10, 0);
  pc::OutPort(kMcr, pc::McrDtr | pc::McrRts | pc::McrOut2);
  EXPECT_TRUE(pc::ComUart(1).IrqLevel());
  EXPECT_EQ(pc::Pics().Master().Irr() & 0x10, 0x10);
  pc::OutPort(kMcr, pc::McrDtr | pc::McrRts);
  EXPECT_FALSE(pc::ComUart(1).IrqLevel());
}

TEST_F(UartModelTest, ModemStatusInterruptReachesTheHandlerOnlyWhenEnabled) {
  // Static because the handler is a plain function without captures, and so set to 0 separately
  // for each run of the test.
  static int calls;
  calls = 0;
  // IRQ 4 arrives at vector 08h + 4 = 0Ch. The handler reads MSR to take the request away and
  // writes 20h to port 20h as end of interrupt; without both, the second change could not come
  // through as a new interrupt.
  pc::SetIntVec(0x0C, [](pc::Registers&) {
    ++calls;
    pc::InPort(kMsr);
    pc::OutPort(0x20, 0x20);
  });
  // Clears bit 4 of the controller's mask, so IRQ 4 may pass, and leaves the other bits as they
  // are.
  pc::OutPort(0x21, pc::Pics().Master().Imr() & ~0x10);
  pc::OutPort(kMcr, pc::McrDtr | pc::McrRts | pc::McrOut2);
  pc::Sti();
  Line(1).carrier = false;
  pc::WaitPoint(0);
  EXPECT_EQ(calls, 0);
  pc::OutPort(kIer, pc::IerModemStatus);  // the change is still there to report
  // With interrupts on, the handler runs within the port write itself, so no wait point is needed.
  EXPECT_EQ(calls, 1);
  Line(1).carrier = true;
  pc::WaitPoint(0);
  EXPECT_EQ(calls, 2);
}

TEST_F(UartModelTest, TheReceiverTakesOneByteWhenItIsFree) {
  Line(1).Type("abc");
  pc::InPort(kLsr);
  LetTimePass();
  LetTimePass();
  EXPECT_EQ(pc::InPort(kLsr), pc::LsrDataReady | pc::LsrThre | pc::LsrTemt);  // no overrun
  // The second pass took nothing, because 'a' was still unread. The other two bytes wait on the
  // line rather than overrun the receiver.
  EXPECT_EQ(Line(1).input.size(), 2u);
  EXPECT_EQ(pc::InPort(kRbr), 'a');
  EXPECT_EQ(pc::InPort(kLsr) & pc::LsrDataReady, 0);
  LetTimePass();
  EXPECT_EQ(pc::InPort(kRbr), 'b');
  LetTimePass();
  EXPECT_EQ(pc::InPort(kRbr), 'c');
  LetTimePass();
  EXPECT_EQ(pc::InPort(kLsr) & pc::LsrDataReady, 0);
}

TEST_F(UartModelTest, APortAccessWithInterruptsOnLetsTheNextByteIn) {
  Line(1).Type("k");
  pc::InPort(kLsr);
  EXPECT_EQ(pc::InPort(kLsr) & pc::LsrDataReady, 0);  // interrupts off: no time passes
  // From here each port access lets time pass, so a program that only polls LSR still gets its
  // bytes without a wait point.
  pc::Sti();
  EXPECT_NE(pc::InPort(kLsr) & pc::LsrDataReady, 0);
  EXPECT_EQ(pc::InPort(kRbr), 'k');
}

TEST_F(UartModelTest, APortWithNothingConnectedHasNoModemButStillSends) {
  pc::SetComLineForTest(1, nullptr);
  pc::ResetBoardForTest();
  // Repeated after the reset, so that bytes still move only at wait points.
  pc::Cli();
  EXPECT_EQ(pc::InPort(kMsr), 0);
  pc::OutPort(kRbr, 'q');
  // The byte goes nowhere, yet THR reports empty again, so a program waiting for room to send does
  // not hang.
  EXPECT_EQ(pc::InPort(kLsr), pc::LsrThre | pc::LsrTemt);
  LetTimePass();
  EXPECT_EQ(pc::InPort(kLsr) & pc::LsrDataReady, 0);
}

TEST_F(UartModelTest, TheDivisorReachesTheLineWhenTheLatchCloses) {
  pc::OutPort(kLcr, 0x83);
  pc::OutPort(kRbr, 0x80);  // DLL
  pc::OutPort(kIer, 0x01);  // DLM: 0180h = 384
  EXPECT_EQ(pc::InPort(kRbr), 0x80);
  EXPECT_EQ(pc::InPort(kIer), 0x01);
  // The divisor is written in two halves, and the line hears of neither while the latch is open;
  // otherwise it would see a speed made from one half.
  EXPECT_EQ(Line(1).speed, 0u);
  pc::OutPort(kLcr, 0x03);
  // 115200 / 384 = 300.
  EXPECT_EQ(Line(1).speed, 300u);
  EXPECT_EQ(pc::InPort(kIer), 0x00);  // IER again, untouched by the divisor
  EXPECT_EQ(pc::InPort(kLcr), 0x03);
}

TEST_F(UartModelTest, DtrFollowsMcr) {
  // Set by hand first, so that the next check shows a real drop and not a value that was false all
  // along.
  Line(1).dtr = true;
  pc::OutPort(kMcr, pc::McrRts);
  EXPECT_FALSE(Line(1).dtr);
  pc::OutPort(kMcr, pc::McrDtr | pc::McrRts | pc::McrOut2);
  EXPECT_TRUE(Line(1).dtr);
  EXPECT_EQ(pc::InPort(kMcr), pc::McrDtr | pc::McrRts | pc::McrOut2);
}

TEST_F(UartModelTest, TheLineIsOpenedOnlyWhenItsUartIsFirstTouched) {
  Line(2).Type("x");
  pc::Sti();
  // These reads go to COM1: work on one port must not open the line of another.
  for (int i = 0; i < 10; ++i)
    pc::InPort(kLsr);
  pc::WaitPoint(0);
  EXPECT_FALSE(pc::ComUart(2).Attached());
  EXPECT_EQ(Line(2).input.size(), 1u);
  // One register read of COM2, whose base is 2F8h, is enough to attach its line.
  pc::InPort(0x2F8 + 5);
  EXPECT_TRUE(pc::ComUart(2).Attached());
  pc::WaitPoint(0);
  EXPECT_TRUE(Line(2).input.empty());
  EXPECT_EQ(pc::InPort(0x2F8), 'x');
}

TEST_F(UartModelTest, LoopModeTurnsTheUartOnItself) {
  Line(1).dtr = true;
  pc::OutPort(kMcr, pc::McrLoop | pc::McrRts | pc::McrOut2);
  EXPECT_FALSE(Line(1).dtr);
  // RTS comes back as CTS and OUT2 as DCD. The mask F0h leaves out the change bits, which the
  // switch to loop mode may have set.
  EXPECT_EQ(pc::InPort(kMsr) & 0xF0, pc::MsrCts | pc::MsrDcd);
  pc::OutPort(kRbr, 'z');
  EXPECT_EQ(Line(1).sent, "");
  // The byte crossed from transmitter to receiver inside the port write, without a wait point and
  // without touching the line.
  EXPECT_NE(pc::InPort(kLsr) & pc::LsrDataReady, 0);
  EXPECT_EQ(pc::InPort(kRbr), 'z');
}

// In loop mode each modem output comes back as an input, so every edge of every input can be
// made through the ports: CTS, DSR and DCD report both edges, RI only its trailing one.
TEST_F(UartModelTest, EachModemInputReportsItsEdgesInMsr) {
  struct Edge {
    uint8_t mcrOn;   // the output that drives the input
    uint8_t input;   // the MSR bit it shows as
    uint8_t rising;  // the change bit when it goes on
    uint8_t falling;
  };
  const Edge edges[] = {
      {pc::McrRts, pc::MsrCts, pc::MsrDeltaCts, pc::MsrDeltaCts},
      {pc::McrDtr, pc::MsrDsr, pc::MsrDeltaDsr, pc::MsrDeltaDsr},
      {pc::McrOut1, pc::MsrRi, 0, pc::MsrTrailingRi},
      {pc::McrOut2, pc::MsrDcd, pc::MsrDeltaDcd, pc::MsrDeltaDcd},
  };
  // With RTS, for example, switching it on reads as CTS plus its change bit, then as CTS alone;
  // switching it off reads as the change bit alone, then 0. RI differs in that its rising edge
  // sets no change bit.
  for (const Edge& e : edges) {
    SCOPED_TRACE(static_cast<int>(e.input));
    pc::OutPort(kMcr, pc::McrLoop);
    pc::InPort(kMsr);  // whatever the switch to loop mode changed
    EXPECT_EQ(pc::InPort(kMsr), 0);
    pc::OutPort(kMcr, pc::McrLoop | e.mcrOn);
    EXPECT_EQ(pc::InPort(kMsr), e.input | e.rising);
    EXPECT_EQ(pc::InPort(kMsr), e.input);
    pc::OutPort(kMcr, pc::McrLoop);
    EXPECT_EQ(pc::InPort(kMsr), e.falling);
    EXPECT_EQ(pc::InPort(kMsr), 0);
  }
}

TEST_F(UartModelTest, ScratchRegisterKeepsItsValue) {
  pc::OutPort(kScr, 0x5A);
  EXPECT_EQ(pc::InPort(kScr), 0x5A);
}

// --- The 16550 ------------------------------------------------------------------------------

class Uart16550Test : public UartModelTest {
 protected:
  // Fits the 16550 with its FIFO still off, so each test switches it on by writing FCR. Received
  // data must be enabled, or IIR would report neither the trigger level nor the timeout.
  void SetUp() override {
    UartModelTest::SetUp();
    pc::ComUart(1).FitFifo(0x00);
    pc::OutPort(kIer, pc::IerReceivedData);
  }
};

TEST_F(UartModelTest, AnEightTwoFiftyHasNoFifoControl) {
  // On a 16550 this would switch the FIFO on; here the write has no effect, which is how programs
  // tell the two chips apart.
  pc::OutPort(kIir, 0x41);
  EXPECT_EQ(pc::InPort(kIir), pc::IirNoInterrupt);
  EXPECT_FALSE(pc::ComUart(1).FifoOn());
}

TEST_F(Uart16550Test, WithTheFifoOffItIsAnEightTwoFifty) {
  EXPECT_EQ(pc::InPort(kIir), pc::IirNoInterrupt);
  Line(1).Type("ab");
  LetTimePass();
  LetTimePass();
  EXPECT_EQ(pc::InPort(kIir), pc::IirReceivedData);
  EXPECT_EQ(pc::InPort(kLsr) & pc::LsrOverrun, 0) << "the receiver took one byte only";
  EXPECT_EQ(pc::InPort(kRbr), 'a');
}

// A burst of five bytes at a trigger level of four: received data at four, the fifth below the
// level again after a read, and the character timeout once the line is quiet.
TEST_F(Uart16550Test, TriggerLevelAndCharacterTimeout) {
  // Without OUT2 the interrupt line would stay low whatever the FIFO does.
  pc::OutPort(kMcr, pc::McrOut2);
  pc::OutPort(kIir, 0x41);  // FCR: FIFO on, trigger 4
  EXPECT_EQ(pc::InPort(kIir), pc::IirFifoOn | pc::IirNoInterrupt);
  EXPECT_FALSE(pc::ComUart(1).IrqLevel());
  Line(1).Type("abcde");
  for (int i = 0; i < 3; ++i)
    LetTimePass();
  // C0h in IIR marks the FIFO as on. Added to it, 01 is no interrupt, 04 is received data and 0C
  // is the character timeout.
  EXPECT_EQ(pc::InPort(kIir), 0xC1) << "three bytes, below the level, and more on the line";
  EXPECT_FALSE(pc::ComUart(1).IrqLevel());
  LetTimePass();
  EXPECT_EQ(pc::InPort(kIir), 0xC4);
  EXPECT_TRUE(pc::ComUart(1).IrqLevel());
  EXPECT_EQ(pc::InPort(kRbr), 'a');
  // Three bytes are left, one below the level, and the fifth is still on the line, so this is no
  // timeout either.
  EXPECT_EQ(pc::InPort(kIir), 0xC1);
  LetTimePass();  // the fifth byte comes in
  EXPECT_EQ(pc::InPort(kIir), 0xC4);
  EXPECT_EQ(pc::InPort(kRbr), 'b');
  LetTimePass();  // nothing more on the line
  // The FIFO holds c, d and e, below the level, but now the line has nothing more to bring, so the
  // timeout asks for them to be fetched.
  EXPECT_EQ(pc::InPort(kIir), 0xCC);
  EXPECT_EQ(pc::InPort(kRbr), 'c');
  EXPECT_EQ(pc::InPort(kIir), 0xC1) << "a read clears the timeout";
  LetTimePass();
  EXPECT_EQ(pc::InPort(kIir), 0xCC);
  EXPECT_EQ(pc::InPort(kRbr), 'd');
  EXPECT_EQ(pc::InPort(kRbr), 'e');
  EXPECT_EQ(pc::InPort(kLsr) & pc::LsrDataReady, 0);
  LetTimePass();
  EXPECT_EQ(pc::InPort(kIir), 0xC1) << "an empty FIFO has no timeout";
}

TEST_F(Uart16550Test, TheTriggerLevels) {
  // The top two bits of FCR choose the level and bit 0 switches the FIFO on.
  const struct {
    uint8_t fcr;
    int level;
  } cases[] = {{0x01, 1}, {0x41, 4}, {0x81, 8}, {0xC1, 14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    // Switching the FIFO off empties it of what the round before left unread.
    pc::OutPort(kIir, 0x00);
    pc::OutPort(kIir, c.fcr);
    // The extra y keeps the line busy, so that one byte short of the level IIR shows nothing
    // pending instead of a timeout.
    Line(1).Type(std::string(static_cast<size_t>(c.level), 'x') + "y");
    // Starts at 1 and so brings in one byte fewer than the level; for level 1 it does not run at
    // all.
    for (int i = 1; i < c.level; ++i)
      LetTimePass();
    EXPECT_EQ(pc::InPort(kIir), 0xC1);
    LetTimePass();
    EXPECT_EQ(pc::InPort(kIir), 0xC4);
    // Takes the y away, or it would be the first byte of the next round.
    Line(1).input.clear();
  }
}

TEST_F(Uart16550Test, TheFifoHoldsSixteenBytesAndSwitchingItOffEmptiesIt) {
  pc::OutPort(kIir, 0xC1);
  Line(1).Type(std::string(20, 'f'));
  for (int i = 0; i < 20; ++i)
    LetTimePass();
  // 20 typed less the 16 that fit leaves 4.
  EXPECT_EQ(Line(1).input.size(), 4u) << "the line keeps what the FIFO has no room for";
  pc::OutPort(kIir, 0x00);
  EXPECT_EQ(pc::InPort(kLsr) & pc::LsrDataReady, 0);
  EXPECT_EQ(pc::InPort(kIir), pc::IirNoInterrupt) << "IIR without the FIFO bits";
  pc::OutPort(kIir, 0x41);
  pc::ComUart(1).ReceiveByte('1');
  // 43h is 41h with bit 1 added, which empties the receive FIFO while leaving it on.
  pc::OutPort(kIir, 0x43);  // clear the receive FIFO
  EXPECT_EQ(pc::InPort(kLsr) & pc::LsrDataReady, 0);
}

// The name is a list of words joined by commas, each setting its own part: nt the DOS version and
// 16550 the serial chip. With 16550fifo the chip is also left with FCR at 41h, FIFO on and trigger
// level 4, as if an earlier program had set it.
TEST(MachineProfile, SerialCardsFollowTheMachineName) {
  EXPECT_FALSE(pc::MachineByName("").uart16550);
  EXPECT_FALSE(pc::MachineByName("nt").uart16550);
  const pc::MachineProfile plain = pc::MachineByName("16550");
  EXPECT_TRUE(plain.uart16550);
  EXPECT_EQ(plain.uartFcrAsLeft, 0x00);
  EXPECT_EQ(plain.dosMajor, 7);
  const pc::MachineProfile nt = pc::MachineByName("nt,16550fifo");
  EXPECT_TRUE(nt.uart16550);
  EXPECT_EQ(nt.uartFcrAsLeft, 0x41);
  EXPECT_EQ(nt.trueMinor, 50);
  EXPECT_FALSE(pc::MachineByName("nt,modem").uart16550) << "an unknown word gives the default";
}

}  // namespace
