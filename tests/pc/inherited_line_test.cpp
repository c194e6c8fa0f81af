// A BBS that names its caller's socket in the drop file or on the command line: the port the door
// opens is rewired to that inherited descriptor, unless the sysop named the port's wiring.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "pc/host/idle.h"
#include "pc/machine/board.h"
#include "pc/machine/isa.h"
#include "pc/machine/video.h"
#include "pc/machine/wiring.h"
#include "tests/pc/line_peer.h"
#include "tests/pc/wiring_fixture.h"
#include "tests/support/memory_line.h"
#include "tests/support/screen.h"

namespace {

using namespace std::string_literals;

using InheritedLine = WiringTest;

TEST_F(InheritedLine, AnUnnamedPortBecomesTheDescriptorRaw) {
  FdPair p = MakeSocketPair();
  ASSERT_TRUE(pc::WireInheritedLine(1, p.mine.get()));
  pc::WiredLine* line = pc::ComLine(1);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Describe(), "fd:" + std::to_string(p.mine.get()));
  ASSERT_TRUE(line->Open());
  line->Send(0xFF);
  EXPECT_TRUE(line->Drain());
  EXPECT_EQ(ReadFor(p.theirs.get(), 1000, 1), "\xFF"s);  // no greeting, IAC as it is
  // The BBS told us where its caller is: that socket is no keyboard, even as standard input.
  EXPECT_TRUE(pc::IsLineFile(pc::IdentifyDescriptor(p.mine.get()), true));
  pc::CloseAllLines();
  EXPECT_GE(fcntl(p.mine.get(), F_GETFD), 0);  // the BBS's socket stays open
}

TEST_F(InheritedLine, TheUartOfThePortIsHandedTheNewLine) {
  FdPair p = MakeSocketPair();
  pc::ResetBoardForTest();
  ASSERT_TRUE(pc::WireInheritedLine(2, p.mine.get()));
  pc::OutPort(0x2F8 + 4, 0x0B);  // DTR, RTS, OUT2
  pc::OutPort(0x2F8, 'Z');
  pc::WaitPoint(0);
  EXPECT_EQ(ReadFor(p.theirs.get(), 1000, 1), "Z");
  pc::ResetBoardForTest();
}

TEST_F(InheritedLine, TheSysopsWiringWins) {
  FdPair p = MakeSocketPair();
  for (const char* word : {"stdio", "none", "fd:0,telnet", "tcp:2323", "bogus"}) {
    Wire(1, word);
    pc::WiredLine* before = pc::ComLine(1);
    EXPECT_FALSE(pc::WireInheritedLine(1, p.mine.get())) << word;
    EXPECT_EQ(pc::ComLine(1), before) << word;
  }
}

TEST_F(InheritedLine, ATestWiringWins) {
  MemoryLine memory;
  FdPair p = MakeSocketPair();
  pc::SetComLineForTest(1, &memory);
  pc::WiredLine* before = pc::ComLine(1);
  EXPECT_FALSE(pc::WireInheritedLine(1, p.mine.get()));
  EXPECT_EQ(pc::ComLine(1), before);
  // The port's bytes still go to the test's endpoint.
  ASSERT_TRUE(pc::ComLine(1)->Open());
  pc::ComLine(1)->Send('M');
  EXPECT_EQ(memory.sent, "M");
  pc::ResetComLinesForTest();
}

TEST_F(InheritedLine, OnlyPortsOneToFourAndRealDescriptorNumbers) {
  EXPECT_FALSE(pc::WireInheritedLine(0, 3));
  EXPECT_FALSE(pc::WireInheritedLine(5, 3));
  EXPECT_FALSE(pc::WireInheritedLine(1, -1));
}

TEST_F(InheritedLine, AClosedDescriptorIsReportedWhenThePortIsOpened) {
  ASSERT_TRUE(pc::WireInheritedLine(1, 987));
  pc::WiredLine* line = pc::ComLine(1);
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(ScreenShows("COM1: cannot use"));
  EXPECT_FALSE(line->Open());
  EXPECT_FALSE(line->Carrier());
  EXPECT_TRUE(ScreenShows("COM1: cannot use \"fd:987\": Bad file descriptor")) << ScreenRow(1);
}

}  // namespace
