/*
 * Checks the TRIBBS.SYS reader, where two speed lines, the caller's and the locked one, feed the
 * Door record. The tests rewrite lines of the sample and follow their effect on speed, local mode,
 * graphics and node.
 */
#include <gtest/gtest.h>

#include "tests/kit/dropfiles/drop_fixture.h"

using namespace korvex;

namespace {

class Tribbs : public DropFileTest {
 protected:
  std::string sample = ReadFixture("TRIBBS.SYS");
};

TEST_F(Tribbs, ReadsTheSampleWithEitherLineEnd) {
  for (const std::string& bytes : BothLineEnds(sample)) {
    Door.SecurityLevel = 77;
    ASSERT_TRUE(ReadFileAs("tribbs.sys", bytes, kBbsTribbs));
    EXPECT_EQ(ScreenLines(), std::vector<std::string>{"Opening TRIBBS.SYS"});
    EXPECT_EQ(Door.UserFirstName, "FELIX");
    EXPECT_EQ(Door.UserLastName, "MARCHETTI");
    EXPECT_EQ(Door.GraphicsMode, kGraphicsAnsi);
    EXPECT_EQ(Door.TimeLeft, 44);
    EXPECT_EQ(Door.NodeNumber, 2);
    EXPECT_EQ(Door.ComPort, 1);
    EXPECT_EQ(Door.BaudRate, 38400);
    EXPECT_EQ(Door.LockedBaud, 38400);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.SecurityLevel, 0);
  }
}

// BaudRate follows the locked speed, even down to 0, while a zero in either speed line makes the
// call local. So a caller's 0 with a locked 19200 gives a local call at 19200.
TEST_F(Tribbs, TheLockedSpeedWinsButACallerSpeedOfZeroIsLocal) {
  WriteFile("TRIBBS.SYS", WithLine(WithLine(sample, 13, "0"), 14, "19200"));
  ASSERT_EQ(ReadAs(kBbsTribbs), -1);
  EXPECT_EQ(Door.BaudRate, 19200);
  EXPECT_EQ(Door.LockedBaud, 19200);
  EXPECT_TRUE(Door.LocalMode);

  WriteFile("TRIBBS.SYS", WithLine(sample, 14, "0"));
  ASSERT_EQ(ReadAs(kBbsTribbs), -1);
  EXPECT_EQ(Door.BaudRate, 0);
  EXPECT_EQ(Door.LockedBaud, 0);
  EXPECT_TRUE(Door.LocalMode);

  WriteFile("TRIBBS.SYS", WithLine(sample, 12, "0"));
  ASSERT_EQ(ReadAs(kBbsTribbs), -1);
  EXPECT_TRUE(Door.LocalMode);
}

TEST_F(Tribbs, AnsiIsACapitalYOnly) {
  WriteFile("TRIBBS.SYS", WithLine(sample, 6, "y"));
  ASSERT_EQ(ReadAs(kBbsTribbs), -1);
  EXPECT_EQ(Door.GraphicsMode, kGraphicsAscii);
  EXPECT_FALSE(Door.AnsiEnabled);
}

// The node is kept in one byte, so 258 becomes 258 - 256 = 2. A node of 0 is raised to 1.
TEST_F(Tribbs, NodeZeroIsRaisedToOne) {
  WriteFile("TRIBBS.SYS", WithLine(sample, 11, "0"));
  ASSERT_EQ(ReadAs(kBbsTribbs), -1);
  EXPECT_EQ(Door.NodeNumber, 1);

  WriteFile("TRIBBS.SYS", WithLine(sample, 11, "258"));
  ASSERT_EQ(ReadAs(kBbsTribbs), -1);
  EXPECT_EQ(Door.NodeNumber, 2);
}

}  // namespace
