/*
 * Checks the SFDOORS.DAT reader: the shared Door record must match the sample with either line
 * end, and single changed lines show which of them decide the local and ANSI settings.
 */
#include <gtest/gtest.h>

#include "tests/kit/dropfiles/drop_fixture.h"

using namespace korvex;

namespace {

class Sfdoors : public DropFileTest {
 protected:
  std::string sample = ReadFixture("SFDOORS.DAT");
};

TEST_F(Sfdoors, ReadsTheSampleWithEitherLineEnd) {
  for (const std::string& bytes : BothLineEnds(sample)) {
    ASSERT_TRUE(ReadFileAs("sfdoors.dat", bytes, kBbsSpitfire));
    EXPECT_EQ(ScreenLines(), std::vector<std::string>{"Opening \"SFDOORS.DAT\"."});
    EXPECT_EQ(Door.UserFirstName, "BRAM");
    EXPECT_EQ(Door.UserLastName, "ODUYA");
    EXPECT_EQ(Door.BaudRate, 28800);
    EXPECT_EQ(Door.ComPort, 2);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.TimeLeft, 71);
    EXPECT_EQ(Door.GraphicsMode, kGraphicsAnsi);
    EXPECT_EQ(Door.SecurityLevel, 50);
  }
}

// A speed of 0 with port 1 is still a remote call, and port 0 is local even at 28800.
TEST_F(Sfdoors, OnlyThePortDecidesALocalCall) {
  WriteFile("SFDOORS.DAT", WithLine(WithLine(sample, 5, "0"), 6, "1"));
  ASSERT_EQ(ReadAs(kBbsSpitfire), -1);
  EXPECT_EQ(Door.BaudRate, 0);
  EXPECT_FALSE(Door.LocalMode);

  WriteFile("SFDOORS.DAT", WithLine(sample, 6, "0"));
  ASSERT_EQ(ReadAs(kBbsSpitfire), -1);
  EXPECT_EQ(Door.BaudRate, 28800);
  EXPECT_TRUE(Door.LocalMode);
}

// Case does not matter but spacing does: " TRUE" is not trimmed and so counts as no.
TEST_F(Sfdoors, AnsiLineIsUpperCasedFirst) {
  const std::pair<const char*, uint8_t> cases[] = {
      {"TRUE", 3}, {"true", 3}, {"True", 3}, {"FALSE", 1}, {"YES", 1}, {" TRUE", 1}, {"", 1}};
  for (const auto& [line, mode] : cases) {
    WriteFile("SFDOORS.DAT", WithLine(sample, 10, line));
    ASSERT_EQ(ReadAs(kBbsSpitfire), -1);
    EXPECT_EQ(Door.GraphicsMode, mode) << line;
  }
}

// Lines past the end read as empty, so the port becomes 0 and the call local. The planted 99 shows
// that the security level is cleared, not kept.
TEST_F(Sfdoors, AShortFileIsALocalCallInPlainText) {
  WriteFile("SFDOORS.DAT", "42\r\nBram Oduya\r\n");
  Door.SecurityLevel = 99;
  ASSERT_EQ(ReadAs(kBbsSpitfire), -1);
  EXPECT_EQ(Door.UserFirstName, "BRAM");
  EXPECT_TRUE(Door.LocalMode);
  EXPECT_EQ(Door.GraphicsMode, kGraphicsAscii);
  EXPECT_EQ(Door.SecurityLevel, 0);
  EXPECT_EQ(Door.TimeLeft, 0);
}

}  // namespace
