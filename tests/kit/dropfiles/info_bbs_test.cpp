/*
 * Reads variants of one INFO.BBS fixture through the drop-file step and checks the shared Door
 * record it fills in. A test changes a line of the sample, or leaves the file empty, runs the
 * kBbsPhoenix reader and expects -1, the result of a completed read, before it looks at the
 * fields.
 */
#include <gtest/gtest.h>

#include "tests/kit/dropfiles/drop_fixture.h"

using namespace korvex;

namespace {

class InfoBbs : public DropFileTest {
 protected:
  std::string sample = ReadFixture("INFO.BBS");
};

TEST_F(InfoBbs, ReadsTheSampleWithEitherLineEnd) {
  for (const std::string& bytes : BothLineEnds(sample)) {
    ASSERT_TRUE(ReadFileAs("info.bbs", bytes, kBbsPhoenix));
    EXPECT_EQ(ScreenLines(), std::vector<std::string>{"Opening file \"info.bbs\""});
    EXPECT_EQ(Door.UserFirstName, "PAT");
    EXPECT_EQ(Door.UserLastName, "OKONKWO");
    EXPECT_EQ(Door.BaudRate, 14400);
    EXPECT_EQ(Door.ComPort, 1);
    EXPECT_EQ(Door.SecurityLevel, 80);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.TimeLeft, 37);
    EXPECT_EQ(Door.GraphicsMode, kGraphicsAnsi);
  }
}

// Held in a signed 16-bit number, 38400 would come out as 38400 - 65536 = -27136.
TEST_F(InfoBbs, SpeedsAbove32767StayPositive) {
  WriteFile("INFO.BBS", WithLine(sample, 2, "38400"));
  ASSERT_EQ(ReadAs(kBbsPhoenix), -1);
  EXPECT_EQ(Door.BaudRate, 38400);
}

TEST_F(InfoBbs, LocalFlagIsUpperCasedButAnsiFlagIsNot) {
  WriteFile("INFO.BBS", WithLine(WithLine(sample, 5, "true"), 8, "true"));
  ASSERT_EQ(ReadAs(kBbsPhoenix), -1);
  EXPECT_TRUE(Door.LocalMode);
  EXPECT_EQ(Door.GraphicsMode, kGraphicsAscii);
}

TEST_F(InfoBbs, OnlyTheFirst25CharactersOfTheNameCount) {
  // Ten letters and the space use 11 of the 25 characters, which leaves 14 for the last name: K to
  // X.
  WriteFile("INFO.BBS", WithLine(sample, 1, "ABCDEFGHIJ KLMNOPQRSTUVWXYZ0123"));
  ASSERT_EQ(ReadAs(kBbsPhoenix), -1);
  EXPECT_EQ(Door.UserFirstName, "ABCDEFGHIJ");
  EXPECT_EQ(Door.UserLastName, "KLMNOPQRSTUVWX");
}

TEST_F(InfoBbs, NulBytesInTheNameCountAsSpaces) {
  // The explicit length of 12 keeps the NULs; without it the string would end after "john".
  WriteFile("INFO.BBS", WithLine(sample, 1, std::string("john\0smith\0\0", 12)));
  ASSERT_EQ(ReadAs(kBbsPhoenix), -1);
  EXPECT_EQ(Door.UserFirstName, "JOHN");
  EXPECT_EQ(Door.UserLastName, "SMITH");
}

TEST_F(InfoBbs, AShortFileIsARemoteCallWithNoName) {
  WriteFile("INFO.BBS", "");
  ASSERT_EQ(ReadAs(kBbsPhoenix), -1);
  EXPECT_FALSE(Door.LocalMode);
  EXPECT_EQ(Door.GraphicsMode, kGraphicsAscii);
  EXPECT_EQ(Door.UserFirstName, "");
  EXPECT_EQ(Door.BaudRate, 0);
}

}  // namespace
