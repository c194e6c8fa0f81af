// The trace: its switches, its lines for the UART's registers and the FOSSIL calls, keys, and
// repeated lines counted; nothing at all while it is off.
#include "pc/host/trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/codec/key_decoder.h"
#include "pc/host/idle.h"
#include "pc/host/log.h"
#include "pc/machine/interrupts.h"
#include "pc/machine/isa.h"
#include "tests/support/board_fixture.h"
#include "tests/support/log_entries.h"
#include "tests/support/scratch_dir.h"

namespace {

constexpr uint16_t kCom1 = 0x3F8;

class Trace : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    pc::Cli();  // no interrupt handler reads registers of its own between the steps
    std::string error;
    ASSERT_TRUE(pc::OpenLog(dir.File("trace.log"), error)) << error;
  }
  // The trace is switched off while its log is still open. Both outlive the fixture, so leaving
  // either on would carry over into the next test.
  void TearDown() override {
    pc::ResetTraceForTest();
    pc::CloseLog();
    BoardTest::TearDown();
  }
  // A run of equal lines is held back as a count until something ends it; the flush writes that
  // count, without which a test finishing on a run would miss its last line.
  std::vector<std::string> Lines() {
    pc::FlushTrace();
    return LogTexts(dir.Read("trace.log"));
  }
  ScratchDir dir;
};

// Empty pieces between commas are skipped and spaces around a word are ignored. A word must match
// whole: "ports" does not switch on port but is handed back as unknown, in the order written.
TEST(TraceWords, AnyOfTheKindsInAnyCaseWithCommas) {
  struct Case {
    const char* words;
    bool port, keys, line;
    std::vector<std::string> unknown;
  };
  const Case cases[] = {
      {"", false, false, false, {}},
      {"port", true, false, false, {}},
      {"PORT,Keys", true, true, false, {}},
      {" line , port ", true, false, true, {}},
      {"port,,line,", true, false, true, {}},
      {"keys,ports,uart", false, true, false, {"ports", "uart"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> unknown;
    const pc::TraceSwitches on = pc::ParseTraceWords(c.words, unknown);
    EXPECT_EQ(on.port, c.port) << c.words;
    EXPECT_EQ(on.keys, c.keys) << c.words;
    EXPECT_EQ(on.line, c.line) << c.words;
    EXPECT_EQ(unknown, c.unknown) << c.words;
  }
}

TEST_F(Trace, EveryRegisterAccessIsOneLineWithItsDatasheetName) {
  pc::InPort(kCom1 + 6);  // the first access opens the line: not part of what is checked
  pc::ResetTraceForTest({.port = true});
  pc::OutPort(kCom1 + 3, 0x83);  // DLAB on: offsets 0 and 1 are the divisor latch
  pc::OutPort(kCom1 + 0, 0x0C);
  pc::OutPort(kCom1 + 1, 0x00);
  pc::OutPort(kCom1 + 3, 0x03);
  // With DLAB off again the same two offsets are IER and the data register, so the trace has to
  // follow LCR to name them.
  pc::OutPort(kCom1 + 1, 0x01);
  pc::OutPort(kCom1 + 0, 'A');
  pc::OutPort(kCom1 + 2, 0x00);
  Line(1).Type("z");
  pc::WaitPoint(0);
  // 61h is data ready (01h) for the typed z, plus THR empty (20h) and transmitter empty (40h).
  pc::InPort(kCom1 + 5);
  pc::InPort(kCom1 + 0);
  // Reading RBR took away the received data cause, so IIR shows 01, nothing pending.
  pc::InPort(kCom1 + 2);
  pc::OutPort(0x2E8 + 7, 0x55);  // COM4's scratch register
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "port COM1 3FB LCR <- 83",
                         "port COM1 3F8 DLL <- 0C",
                         "port COM1 3F9 DLM <- 00",
                         "port COM1 3FB LCR <- 03",
                         "port COM1 3F9 IER <- 01",
                         "port COM1 3F8 THR <- 41",
                         "port COM1 3FA FCR <- 00",
                         "port COM1 3FD LSR -> 61",
                         "port COM1 3F8 RBR -> 7A",
                         "port COM1 3FA IIR -> 01",
                         "port COM4 2EF SCR <- 55",
                     }));
}

TEST_F(Trace, AFossilCallIsOneLineWithItsRegistersInAndOut) {
  pc::InstallBiosServices();
  pc::ResetTraceForTest({.port = true});
  pc::Registers r;
  // AH holds the function and DX the port counted from 0. A FOSSIL driver answers initialisation
  // with the signature 1954h in AX.
  r.ax = 0x0400;  // initialise COM1
  r.dx = 0;
  pc::Intr(0x14, r);
  // The first call left its results in r, and they would show up as the inputs of the next line.
  r = pc::Registers{};
  r.ax = 0x0141;  // send 'A'
  pc::Intr(0x14, r);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "port FOSSIL fn 04 AX=0400 DX=0000 -> AX=1954 DX=0000");
  // The first 40 characters end right after "AX=", so the status that comes back is left open.
  EXPECT_EQ(lines[1].substr(0, 40), "port FOSSIL fn 01 AX=0141 DX=0000 -> AX=");
}

// The first line of a run is written at once and the rest are counted: five reads give the line
// and "4 more". A single repeat is written out, since a count would take up a line just the same.
TEST_F(Trace, ALineRepeatedAtOnceIsCounted) {
  pc::ResetTraceForTest({.port = true});
  for (int i = 0; i < 5; ++i)
    pc::InPort(kCom1 + 7);
  pc::InPort(kCom1 + 3);
  pc::InPort(kCom1 + 3);
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{
                "port COM1 3FF SCR -> 00", "(4 more of the line above)", "port COM1 3FB LCR -> 03",
                "port COM1 3FB LCR -> 03",  // once more is written out
            }));
}

// The count says "the line above", so it must be written before any other entry gets between. The
// run after that entry starts afresh with its own full line.
TEST_F(Trace, ACountNeverCrossesAnotherLineOfTheLog) {
  pc::ResetTraceForTest({.port = true});
  for (int i = 0; i < 3; ++i)
    pc::InPort(kCom1 + 7);
  pc::LogLine("rip not detected");
  for (int i = 0; i < 3; ++i)
    pc::InPort(kCom1 + 7);
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "port COM1 3FF SCR -> 00",
                         "(2 more of the line above)",
                         "rip not detected",
                         "port COM1 3FF SCR -> 00",
                         "(2 more of the line above)",
                     }));
}

// An extended key shows as 00 and its scan code, with a name for the function keys: 3B is F1 and
// 44 is F10, while 48 stands without one. A plain key shows its code, and the character too when
// it is printable ASCII, so 61 has 'a' but 0D and B3 have nothing.
TEST_F(Trace, KeysAreNamedByTheirCodes) {
  pc::ResetTraceForTest({.keys = true});
  pc::TraceKey("local", 'a', false);
  pc::TraceKey("local", 0x3B, true);
  pc::TraceKey("local", 0x44, true);
  pc::TraceKey("local", 0x48, true);
  pc::TraceKey("caller", 0x0D, false);
  pc::TraceKey("caller", 0xB3, false);
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "keys local 61 'a'",
                         "keys local 00 3B F1",
                         "keys local 00 44 F10",
                         "keys local 00 48",
                         "keys caller 0D",
                         "keys caller B3",
                     }));
}

TEST_F(Trace, OffNothingIsWritten) {
  // The log stays open, so an empty result comes from the switches and not from a missing file.
  pc::ResetTraceForTest();
  pc::InstallBiosServices();
  pc::OutPort(kCom1 + 3, 0x83);
  pc::InPort(kCom1 + 5);
  pc::Registers r;
  r.ax = 0x0300;
  pc::Intr(0x14, r);
  EXPECT_TRUE(Lines().empty());
}

TEST(KeyDecoderDrops, WhatItDoesNotKnowIsKeptForTheTrace) {
  pc::KeyDecoder decoder;
  std::vector<pc::KeyCode> keys;
  // One string carries four things in turn: an unknown sequence, a plain key, three UTF-8 bytes of
  // one character, and the up arrow. The keys must come through although their neighbours are
  // dropped.
  for (char c : std::string("\x1b[99~a\xe2\x82\xac\x1b[A"))
    decoder.Feed(c, keys);
  EXPECT_EQ(keys, (std::vector<pc::KeyCode>{{false, 'a'}, {true, pc::kScanUp}}));
  // An unknown sequence, and the euro sign, which code page 437 lacks.
  EXPECT_EQ(decoder.TakeDropped(), (std::vector<std::string>{"\x1b[99~", "\xe2\x82\xac"}));
  // Taking the list empties it, so nothing dropped is reported twice.
  EXPECT_TRUE(decoder.TakeDropped().empty());
}

}  // namespace
