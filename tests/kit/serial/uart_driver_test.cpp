// The UART driver against the 8250 and 8259 models, with the caller on an in-memory line.
#include <gtest/gtest.h>

#include <string>

#include "kit/serial/port.h"
#include "kit/serial/uart.h"
#include "pc/host/idle.h"
#include "pc/machine/board.h"
#include "pc/machine/interrupts.h"
#include "pc/machine/isa.h"
#include "pc/machine/memory_blocks.h"
#include "pc/machine/pic8259.h"
#include "pc/machine/uart8250.h"
#include "tests/support/board_fixture.h"
#include "tests/support/halt_trap.h"
#include "tests/support/test_clock.h"

using namespace korvex;

namespace {

// Offsets from a UART's base address. Offset 2 is the IIR when read, but on a 16550 a write there
// goes to the FIFO control register.
constexpr uint16_t kIer = 1, kIir = 2, kLcr = 3, kMcr = 4, kLsr = 5;

// An empty handler that serves as a marker: the tests compare its address to see whether a vector
// was hooked or put back.
void Before(pc::Registers&) {}

class UartDriverTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    ResetUartDriver();
    // Some tests load a table of their own, so the default one is loaded again for each test.
    LoadTable(DefaultPortBase, DefaultPortIrq);
    // Something recognisable on the COM vectors, to see it come back at close.
    for (uint8_t v : {0x0B, 0x0C, 0x72})
      pc::SetIntVec(v, Before);
  }
  // A test that stops at a failed assertion leaves its ports open. They are closed here while the
  // board still exists.
  void TearDown() override {
    UartCloseAll();
    ResetUartDriver();
    BoardTest::TearDown();
  }

  static void LoadTable(const uint16_t bases[4], const uint8_t irqs[4]) {
    uint16_t b[4];
    uint8_t i[4];
    for (int n = 0; n < 4; ++n) {
      b[n] = bases[n];
      i[n] = irqs[n];
    }
    PortSetTable(b, i);
  }
  // UartBase is indexed by the port number itself, from 1, and nothing here checks the range.
  static uint8_t Reg(int port, uint16_t offset) {
    return pc::InPort(static_cast<uint16_t>(UartBase[port] + offset));
  }
  // Bit 7 of the LCR turns offsets 0 and 1 into the divisor latch. It must be cleared again, or
  // later accesses to the data register and the IER would reach the divisor instead. For 300 bps
  // the two halves read 01h and 80h, which make 384.
  static uint16_t Divisor(int port) {
    const uint16_t lcr = static_cast<uint16_t>(UartBase[port] + kLcr);
    pc::OutPort(lcr, pc::InPort(lcr) | 0x80);
    const uint16_t divisor = static_cast<uint16_t>(Reg(port, 1) << 8 | Reg(port, 0));
    pc::OutPort(lcr, pc::InPort(lcr) & 0x7F);
    return divisor;
  }
  // UartSetLine also empties the rings and raises the modem lines, so a test starts from a clean
  // state at divisor 1.
  static void OpenAndSet(int port, uint16_t rx = 2048, uint16_t tx = 2048) {
    ASSERT_TRUE(UartOpen(port, rx, tx));
    UartSetLine(port, 115200, 8, 'N', 1);
  }
  // One moment on the line: each UART takes one byte if its receiver is free.
  static void Pump(int times = 1) {
    // A typed string needs one turn for each of its bytes.
    for (int i = 0; i < times; ++i)
      pc::WaitPoint(0);
  }
  // Writes to a line that takes nothing for now: the first byte waits in THR, the rest in the
  // ring.
  void WriteToAStalledLine(int port, const std::string& bytes) {
    // The line stays stalled until the test sets room again.
    Line(port).room = false;
    for (char c : bytes)
      UartWriteByte(port, static_cast<uint8_t>(c));
  }
  static std::string ReadAll(int port) {
    std::string got;
    // The loop asks the status and not the byte, because an empty ring reads as 0, just like a
    // real zero byte.
    while (!(UartPortStatus(port) & RxEmpty))
      got += static_cast<char>(UartReadByte(port));
    return got;
  }
};

TEST_F(UartDriverTest, OpenHooksTheLineAndEnablesTheUart) {
  // With every IRQ masked first, the EFh read back below shows that the open cleared bit 4, for
  // IRQ 4, and no other.
  pc::OutPort(0x21, 0xFF);
  ASSERT_TRUE(UartOpen(1, 2048, 2048));
  EXPECT_TRUE(UartIsOpen(1));
  EXPECT_EQ(pc::GetIntVec(0x0C), UartInterrupt);
  EXPECT_EQ(pc::InPort(0x21), 0xEF);
  // 0Dh enables received data (01h), line status (04h) and modem status (08h). The transmitter
  // interrupt (02h) stays off until the ring holds something to send.
  EXPECT_EQ(Reg(1, kIer), 0x0D);
  EXPECT_EQ(Reg(1, kMcr), 0x0B);
  EXPECT_EQ(UartReceiveSize(1), 2048);
}

TEST_F(UartDriverTest, ASecondOpenFailsAndChangesNothing) {
  OpenAndSet(1, 64, 64);
  Line(1).Type("x");
  Pump();
  // The open had set 0Dh. A different value put in by hand shows whether the refused open writes
  // the register.
  pc::OutPort(0x3F8 + kIer, 0x05);
  const uint8_t status = UartPortStatus(1);
  const uint16_t freeIn = UartFreeSpace(1, 'I');
  const uint8_t mask = pc::InPort(0x21);
  EXPECT_FALSE(UartOpen(1, 16, 16));
  EXPECT_EQ(UartPortStatus(1), status);
  EXPECT_EQ(UartFreeSpace(1, 'I'), freeIn);
  EXPECT_EQ(UartReceiveSize(1), 64);
  EXPECT_EQ(Reg(1, kIer), 0x05);
  EXPECT_EQ(pc::InPort(0x21), mask);
  EXPECT_EQ(ReadAll(1), "x");
}

TEST_F(UartDriverTest, OpenRefusesPortsOutsideOneToFour) {
  EXPECT_FALSE(UartOpen(0, 16, 16));
  EXPECT_FALSE(UartOpen(5, 16, 16));
  EXPECT_FALSE(UartIsOpen(0));
  // A port out of range looks empty and idle, so a loop that waits for either state ends at once.
  EXPECT_EQ(UartPortStatus(5), RxEmpty | TxIdle);
  EXPECT_EQ(UartReadByte(5), 0);
  EXPECT_EQ(UartFreeSpace(0, 'I'), 0);
}

TEST_F(UartDriverTest, OpenRefusesAnEmptyRingOrALineWithoutAVector) {
  EXPECT_FALSE(UartOpen(1, 0, 16));
  EXPECT_FALSE(UartOpen(1, 16, 0));
  const uint16_t bases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
  // The two interrupt controllers serve IRQ 0 to 15, so 16 has no vector to hook.
  const uint8_t irqs[4] = {16, 3, 4, 3};
  LoadTable(bases, irqs);
  EXPECT_FALSE(UartOpen(1, 16, 16));
  EXPECT_EQ(pc::GetIntVec(0x0C), Before);
}

struct SpeedCase {
  int32_t speed;
  uint16_t divisor;
};

class UartSpeedTest : public UartDriverTest, public ::testing::WithParamInterface<SpeedCase> {};

// The divisor is 115200 / speed, with speeds below 300 treated as 300 and those above 115200 as
// 115200. For 76800 the quotient 1.5 becomes 2, so the line really runs at 57600.
TEST_P(UartSpeedTest, TheSpeedProgramsTheDivisor) {
  ASSERT_TRUE(UartOpen(2, 16, 16));
  UartSetLine(2, GetParam().speed, 8, 'N', 1);
  EXPECT_EQ(Divisor(2), GetParam().divisor);
  EXPECT_EQ(Line(2).speed, 115200u / GetParam().divisor);
  EXPECT_EQ(Reg(2, kLcr), 0x03);
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, UartSpeedTest,
    ::testing::Values(SpeedCase{100, 384}, SpeedCase{300, 384}, SpeedCase{1200, 96},
                      SpeedCase{2400, 48}, SpeedCase{9600, 12}, SpeedCase{19200, 6},
                      SpeedCase{38400, 3}, SpeedCase{57600, 2}, SpeedCase{76800, 2},
                      SpeedCase{115200, 1}, SpeedCase{230400, 1}, SpeedCase{-5, 384}),
    [](const auto& info) {
      // Test names may not hold a minus sign, so -5 becomes BpsMinus5.
      const int32_t speed = info.param.speed;
      return (speed < 0 ? "BpsMinus" : "Bps") + std::to_string(speed < 0 ? -speed : speed);
    });

struct LineCase {
  uint8_t dataBits;
  char parity;
  uint8_t stopBits;
  uint8_t lcr;
};

class UartLineTest : public UartDriverTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(UartLineTest, DataParityAndStopBitsMakeTheLineValue) {
  ASSERT_TRUE(UartOpen(1, 16, 16));
  UartSetLine(1, 9600, GetParam().dataBits, GetParam().parity, GetParam().stopBits);
  EXPECT_EQ(Reg(1, kLcr), GetParam().lcr);
}

// The data bits less 5 sit in bits 0 and 1, the second stop bit is 04h and the parity takes bits 3
// to 5. So 7e1 is 02h + 18h = 1Ah, and 8S2 is 03h + 04h + 38h = 3Fh. The last two cases show the
// fallback for values out of range: 8 data bits, no parity, one stop bit. Parity letters count in
// either case.
INSTANTIATE_TEST_SUITE_P(Lines, UartLineTest,
                         ::testing::Values(LineCase{8, 'N', 1, 0x03}, LineCase{7, 'e', 1, 0x1A},
                                           LineCase{5, 'O', 2, 0x0C}, LineCase{6, 'm', 1, 0x29},
                                           LineCase{8, 'S', 2, 0x3F}, LineCase{9, 'x', 1, 0x03},
                                           LineCase{4, 'N', 3, 0x03}),
                         [](const auto& info) {
                           const LineCase& c = info.param;
                           return std::to_string(c.dataBits) + c.parity +
                                  std::to_string(c.stopBits);
                         });

TEST_F(UartDriverTest, SetLineRaisesTheModemLinesAndEmptiesTheRings) {
  ASSERT_TRUE(UartOpen(1, 16, 16));
  UartSetLine(1, 2400, 8, 'N', 1);
  Line(1).Type("abc");
  Pump(3);
  ASSERT_EQ(UartFreeSpace(1, 'I'), 13);
  // The modem lines are dropped by hand, since the open and the first UartSetLine had already
  // raised them and the second call would otherwise prove nothing.
  pc::OutPort(0x3F8 + kMcr, 0x00);
  UartSetLine(1, 2400, 8, 'N', 1);
  EXPECT_EQ(Reg(1, kMcr), 0x0B);
  EXPECT_TRUE(Line(1).dtr);
  EXPECT_EQ(UartPortStatus(1), RxEmpty | TxIdle);
  EXPECT_EQ(UartFreeSpace(1, 'I'), 16);
  EXPECT_EQ(UartReadByte(1), 0);
}

TEST_F(UartDriverTest, CloseRestoresIerMasksTheLineAndLeavesTheModemLinesUp) {
  // The value an earlier program might have left, written before the open so that the driver has
  // it to save.
  pc::OutPort(0x3F8 + kIer, 0x05);
  OpenAndSet(1);
  const size_t heap = pc::HeapInUse();
  UartClose(1);
  EXPECT_FALSE(UartIsOpen(1));
  EXPECT_EQ(Reg(1, kIer), 0x05);
  EXPECT_EQ(Reg(1, kMcr), 0x0B);
  EXPECT_NE(pc::InPort(0x21) & 0x10, 0);
  EXPECT_EQ(pc::GetIntVec(0x0C), Before);
  // Both rings go back to the heap: 2048 + 2048 = 4096 bytes.
  EXPECT_EQ(pc::HeapInUse(), heap - 4096);
}

TEST_F(UartDriverTest, EachPortRestoresItsOwnIer) {
  // The two values differ, so one saved byte shared between the ports would show.
  pc::OutPort(0x3F8 + kIer, 0x01);
  pc::OutPort(0x2F8 + kIer, 0x08);
  OpenAndSet(1);
  OpenAndSet(2);
  UartCloseAll();
  EXPECT_EQ(Reg(1, kIer), 0x01);
  EXPECT_EQ(Reg(2, kIer), 0x08);
}

TEST_F(UartDriverTest, ASharedLineStaysHookedUntilItsLastPortCloses) {
  OpenAndSet(1);
  OpenAndSet(3);  // COM3 shares IRQ 4
  UartClose(1);
  EXPECT_EQ(pc::GetIntVec(0x0C), UartInterrupt);
  EXPECT_EQ(pc::InPort(0x21) & 0x10, 0);
  // Vector and mask alone do not prove service, so a byte has to come through on the port that is
  // still open.
  Line(3).Type("3");
  Pump();
  EXPECT_EQ(ReadAll(3), "3");
  UartClose(3);
  EXPECT_EQ(pc::GetIntVec(0x0C), Before);
  EXPECT_NE(pc::InPort(0x21) & 0x10, 0);
}

TEST_F(UartDriverTest, OneInterruptServesEveryPortOnTheLine) {
  OpenAndSet(1);
  OpenAndSet(3);
  Line(1).Type("a");
  Line(3).Type("c");
  Pump();
  EXPECT_EQ(ReadAll(1), "a");
  EXPECT_EQ(ReadAll(3), "c");
  // The second round matters on an edge-triggered line: had the handler left one UART's request
  // standing, the shared line would not have dropped and no new interrupt would come.
  Line(1).Type("b");
  Line(3).Type("d");
  Pump();
  EXPECT_EQ(ReadAll(1), "b");
  EXPECT_EQ(ReadAll(3), "d");
}

TEST_F(UartDriverTest, AReopenedPortHooksItsLineAgain) {
  OpenAndSet(1);
  UartClose(1);
  // The line must be fully unhooked here, so that the second open has the whole job to do again.
  ASSERT_EQ(pc::GetIntVec(0x0C), Before);
  OpenAndSet(1);
  EXPECT_EQ(pc::GetIntVec(0x0C), UartInterrupt);
  EXPECT_EQ(pc::InPort(0x21) & 0x10, 0);
  Line(1).Type("again");
  Pump(5);
  EXPECT_EQ(ReadAll(1), "again");
  UartClose(1);
  EXPECT_EQ(pc::GetIntVec(0x0C), Before);
}

TEST_F(UartDriverTest, AFullReceiveRingDropsTheNextByteAndKeepsTheOldest) {
  OpenAndSet(1, 4, 4);
  Line(1).Type("abcdef");
  Pump(4);
  EXPECT_EQ(UartFreeSpace(1, 'I'), 0);
  // Four bytes fill a ring of four with no slot kept free. A full ring is not yet an overrun; that
  // flag needs a byte that was really dropped.
  EXPECT_EQ(UartPortStatus(1) & (RxFull | RxOverrun | RxEmpty), RxFull);
  Pump();
  EXPECT_EQ(UartPortStatus(1) & (RxFull | RxOverrun), RxFull | RxOverrun);
  EXPECT_EQ(Line(1).input.size(), 1u);  // 'e' was taken and dropped
  EXPECT_EQ(UartReadByte(1), 'a');
  // Reading one byte clears both flags, and the free slot then takes 'f'. That is why the text
  // below lacks only 'e'.
  EXPECT_EQ(UartPortStatus(1) & (RxFull | RxOverrun), 0);
  EXPECT_EQ(UartFreeSpace(1, 'I'), 1);
  Pump();
  EXPECT_EQ(ReadAll(1), "bcdf");
}

// A 16550 that an earlier program left with its FIFO on at a trigger of 4: the open switches
// the FIFO off, and a burst of five bytes arrives whole.
TEST_F(UartDriverTest, OpenSwitchesOffAFifoLeftOn) {
  pc::ComUart(1).FitFifo(0x41);
  ASSERT_TRUE(pc::ComUart(1).FifoOn());
  OpenAndSet(1);
  EXPECT_FALSE(pc::ComUart(1).FifoOn());
  EXPECT_EQ(Reg(1, kIir) & 0xC0, 0) << "IIR without the FIFO bits";
  Line(1).Type("abcde");
  Pump(10);
  EXPECT_EQ(ReadAll(1), "abcde");
}

// The FIFO switched on behind the driver's back: the character timeout (CCh) is served as
// received data, and the handler returns (a handler that passes over 0Ch would scan for ever
// with interrupts off).
TEST_F(UartDriverTest, TheCharacterTimeoutIsReceivedData) {
  // The UART has a FIFO but starts with it off. It is switched on only after the open, which would
  // have turned it off again.
  pc::ComUart(1).FitFifo(0x00);
  OpenAndSet(1);
  pc::OutPort(static_cast<uint16_t>(UartBase[1] + kIir), 0x41);
  ASSERT_TRUE(pc::ComUart(1).FifoOn());
  Line(1).Type("abcde");
  // Four bytes reach the trigger level and the fifth stays below it, so only the character timeout
  // can deliver 'e'.
  Pump(10);
  EXPECT_EQ(ReadAll(1), "abcde");
  EXPECT_EQ(pc::Pics().Master().Isr(), 0) << "every interrupt was ended";
  EXPECT_TRUE(pc::InterruptsEnabled());
  // C1h is the FIFO bits (C0h) with bit 0 set, which means that no interrupt is pending.
  EXPECT_EQ(Reg(1, kIir), 0xC1);
}

TEST_F(UartDriverTest, ReadingAnEmptyRingGivesZeroAndMovesNothing) {
  OpenAndSet(1, 8, 8);
  EXPECT_EQ(UartReadByte(1), 0);
  EXPECT_EQ(UartReadByte(1), 0);
  EXPECT_EQ(UartPortStatus(1), RxEmpty | TxIdle);
  EXPECT_EQ(UartFreeSpace(1, 'I'), 8);
  Line(1).Type("q");
  Pump();
  EXPECT_EQ(UartFreeSpace(1, 'I'), 7);
  EXPECT_EQ(UartReadByte(1), 'q');
}

TEST_F(UartDriverTest, TheRingsWrapAround) {
  // Ten bytes through three slots take the receive positions round the ring three times.
  OpenAndSet(1, 3, 3);
  std::string got;
  for (char c : std::string("0123456789")) {
    Line(1).Type(std::string(1, c));
    Pump();
    got += static_cast<char>(UartReadByte(1));
  }
  EXPECT_EQ(got, "0123456789");
  for (char c : std::string("abcdefg"))
    UartWriteByte(1, static_cast<uint8_t>(c));
  EXPECT_EQ(Line(1).sent, "abcdefg");
}

TEST_F(UartDriverTest, AWriteStartsTheTransmitterAndTheLastByteStopsIt) {
  OpenAndSet(1, 16, 16);
  Line(1).room = false;
  UartWriteByte(1, 'A');  // straight on into THR, which holds it
  // TxIdle speaks of the ring and not of the UART: 'A' still sits in THR, yet nothing is queued
  // and the transmitter interrupt is off.
  EXPECT_EQ(UartPortStatus(1) & TxIdle, TxIdle);
  EXPECT_EQ(Reg(1, kIer) & 0x02, 0);
  UartWriteByte(1, 'B');  // into the empty ring
  EXPECT_EQ(UartPortStatus(1) & TxIdle, 0);
  EXPECT_EQ(Reg(1, kIer) & 0x02, 0x02);
  EXPECT_EQ(UartFreeSpace(1, 'O'), 15);
  Line(1).room = true;
  UartDrain(1);
  EXPECT_EQ(Line(1).sent, "AB");
  EXPECT_EQ(UartPortStatus(1) & TxIdle, TxIdle);
  EXPECT_EQ(Reg(1, kIer) & 0x02, 0);
  EXPECT_EQ(UartFreeSpace(1, 'O'), 16);
}

TEST_F(UartDriverTest, AFullTransmitRingSetsTxFullUntilTheHandlerTakesAByte) {
  OpenAndSet(1, 8, 2);
  // '1' goes on into THR, and '2' and '3' fill the ring of two.
  WriteToAStalledLine(1, "123");
  EXPECT_EQ(UartPortStatus(1) & TxFull, TxFull);
  EXPECT_EQ(UartFreeSpace(1, 'O'), 0);
  Line(1).room = true;
  Pump();
  EXPECT_EQ(UartPortStatus(1) & TxFull, 0);
  UartDrain(1);
  EXPECT_EQ(Line(1).sent, "123");
}

TEST_F(UartDriverTest, OutputStartsAgainAfterAFlushTookTheTransmitterInterrupt) {
  OpenAndSet(1, 16, 16);
  WriteToAStalledLine(1, "AB");
  // The line takes 'A' while interrupts are off; the flush then reads IIR and so takes the
  // THRE interrupt that would have sent 'B'.
  pc::Cli();
  Line(1).room = true;
  pc::WaitPoint(0);
  UartFlush(1, 'o');
  EXPECT_EQ(UartPortStatus(1) & TxIdle, TxIdle);
  // 'B' went with the flush and so did the interrupt that would have moved the next byte. The
  // write has to start the transmitter itself, or 'C' would stay in the ring.
  UartWriteByte(1, 'C');
  UartDrain(1);
  EXPECT_EQ(Line(1).sent, "AC");
}

TEST_F(UartDriverTest, FlushEmptiesTheChosenRings) {
  OpenAndSet(1, 8, 8);
  Line(1).Type("ab");
  Pump(2);
  UartFlush(1, 'O');
  // Flushing the output leaves the two received bytes alone: 8 - 2 = 6.
  EXPECT_EQ(UartFreeSpace(1, 'I'), 6);
  UartFlush(1, 'i');
  EXPECT_EQ(UartFreeSpace(1, 'I'), 8);
  EXPECT_EQ(UartPortStatus(1), RxEmpty | TxIdle);
  Line(1).Type("c");
  Pump();
  UartFlush(1, 'B');
  EXPECT_EQ(UartReadByte(1), 0);
}

TEST_F(UartDriverTest, FreeSpaceKnowsOnlyIAndO) {
  OpenAndSet(1, 8, 8);
  EXPECT_EQ(UartFreeSpace(1, 'I'), 8);
  EXPECT_EQ(UartFreeSpace(1, 'O'), 8);
  // 'B' names both rings to UartFlush, but here it has no single answer and gives 0 like an
  // unknown letter.
  EXPECT_EQ(UartFreeSpace(1, 'B'), 0);
  EXPECT_EQ(UartFreeSpace(1, 'X'), 0);
}

TEST_F(UartDriverTest, ModemAndLineStatusAreReadOpenOrNot) {
  // No port is opened in this test: the answers come from the UART's registers and need no rings.
  EXPECT_TRUE(UartCarrier(1));
  EXPECT_FALSE(UartCtsOff(1));
  EXPECT_FALSE(UartTransmitterBusy(1));
  Line(1).carrier = false;
  Line(1).cts = false;
  EXPECT_FALSE(UartCarrier(1));
  EXPECT_TRUE(UartCtsOff(1));
  for (int port : {0, 5}) {
    EXPECT_FALSE(UartCarrier(port));
    // CTS counts as not off for a port out of range, so no sender waits for a line that does not
    // exist.
    EXPECT_FALSE(UartCtsOff(port));
    EXPECT_FALSE(UartTransmitterBusy(port));
  }
}

TEST_F(UartDriverTest, ThePortWithNothingConnectedHasNoCarrierAndDrainsAtOnce) {
  pc::SetComLineForTest(4, nullptr);
  // The board hands each UART its line when it is built, so it is built again after the line was
  // taken away.
  pc::ResetBoardForTest();
  OpenAndSet(4, 16, 16);
  EXPECT_FALSE(UartCarrier(4));
  EXPECT_TRUE(UartCtsOff(4));
  UartWriteByte(4, 'x');
  UartDrain(4);
  EXPECT_EQ(UartPortStatus(4) & TxIdle, TxIdle);
}

TEST_F(UartDriverTest, ASlaveLineWorksThroughTheCascade) {
  const uint16_t bases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
  const uint8_t irqs[4] = {4, 10, 4, 3};
  LoadTable(bases, irqs);
  // The jumper sets the IRQ the UART really raises. It has to agree with the table, or the driver
  // would listen on the wrong line.
  pc::SetComIrqJumper(2, 10);
  pc::OutPort(0x21, 0xFF);
  ASSERT_TRUE(UartOpen(2, 16, 16));
  UartSetLine(2, 38400, 8, 'N', 1);
  // IRQ 8 to 15 start at vector 70h, so IRQ 10 is 70h + 2 = 72h.
  EXPECT_EQ(pc::GetIntVec(0x72), UartInterrupt);
  // FBh has bit 2 clear. On the master that is the cascade input, and on the slave it is IRQ 10;
  // both must be open for the interrupt to arrive.
  EXPECT_EQ(pc::InPort(0x21), 0xFB);
  EXPECT_EQ(pc::InPort(0xA1), 0xFB);
  Line(2).Type("10");
  Pump();
  Pump();  // the second byte gets through only if both controllers had their end of interrupt
  EXPECT_EQ(ReadAll(2), "10");
  EXPECT_EQ(pc::Pics().Master().Isr(), 0);
  EXPECT_EQ(pc::Pics().Slave().Isr(), 0);
  UartWriteByte(2, 'k');
  EXPECT_EQ(Line(2).sent, "k");
  UartClose(2);
  EXPECT_EQ(pc::GetIntVec(0x72), Before);
  EXPECT_EQ(pc::InPort(0xA1), 0xFF);
  EXPECT_EQ(pc::InPort(0x21), 0xFB);  // the cascade stays open
}

TEST_F(UartDriverTest, RunningOutOfHeapEndsWith203BeforeAnythingIsHooked) {
  // 3000 bytes hold one ring of 2048 but not two, so the open fails partway through its
  // allocations.
  pc::SetHeapLimit(pc::HeapInUse() + 3000);
  EXPECT_EQ(ExitCodeOf([] { UartOpen(1, 2048, 2048); }), 203);
  // The limit is global and is lifted at once, so that nothing after this runs short.
  pc::SetHeapLimit(SIZE_MAX);
  EXPECT_FALSE(UartIsOpen(1));
  EXPECT_EQ(pc::GetIntVec(0x0C), Before);
  EXPECT_TRUE(pc::InterruptsEnabled());
  // The halt left the open half done, so the driver's state is dropped before TearDown closes the
  // ports.
  ResetUartDriver();
}

TEST_F(UartDriverTest, DrainGivesUpOnALineThatTakesNothing) {
  TestClock clock(50);
  OpenAndSet(1, 16, 16);
  WriteToAStalledLine(1, "AB");
  const uint64_t before = clock.ms;
  UartDrain(1);  // returns: the wait has a bound
  EXPECT_GE(clock.ms - before, 3000u) << "the bytes' time at the line's speed and the grace";
  // Giving up does not empty the ring: 'B' is still queued behind 'A' in THR.
  EXPECT_EQ(UartPortStatus(1) & TxIdle, 0);
  EXPECT_EQ(Line(1).sent, "");
}

TEST_F(UartDriverTest, AWriteIntoAFullRingGivesUpOnALineThatTakesNothing) {
  TestClock clock(50);
  // With a transmit ring of one, 'A' sits in THR and 'B' alone fills the ring.
  OpenAndSet(1, 8, 1);
  WriteToAStalledLine(1, "AB");
  ASSERT_EQ(UartPortStatus(1) & TxFull, TxFull);
  const uint64_t before = clock.ms;
  UartWriteByte(1, 'C');  // dropped after the bound
  EXPECT_GE(clock.ms - before, 3000u);
  Line(1).room = true;
  UartDrain(1);
  // The two bytes accepted earlier still go out in order once the line has room; only 'C' is lost.
  EXPECT_EQ(Line(1).sent, "AB");
}

}  // namespace
