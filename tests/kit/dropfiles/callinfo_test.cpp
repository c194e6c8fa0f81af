#include <gtest/gtest.h>

#include "tests/kit/dropfiles/drop_fixture.h"

using namespace korvex;

namespace {

class Callinfo : public DropFileTest {
 protected:
  std::string sample = ReadFixture("CALLINFO.BBS");
};

TEST_F(Callinfo, ReadsTheSampleWithEitherLineEnd) {
  for (const std::string& bytes : BothLineEnds(sample)) {
    ASSERT_TRUE(ReadFileAs("callinfo.bbs", bytes, kBbsCallinfo));
    EXPECT_EQ(ScreenLines(), std::vector<std::string>{"Opening file \"Callinfo.bbs\"."});
    EXPECT_EQ(Door.UserFirstName, "ALICE");
    EXPECT_EQ(Door.UserLastName, "VERNE");
    EXPECT_EQ(Door.SecurityLevel, 30);
    EXPECT_EQ(Door.TimeLeft, 58);
    EXPECT_EQ(Door.GraphicsMode, kGraphicsAnsi);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.ComPort, 1);
    EXPECT_EQ(Door.BaudRate, 9600);
  }
}

TEST_F(Callinfo, ScreenAndLineKindAreUpperCasedFirst) {
  const struct {
    const char* screen;
    const char* kind;
    uint8_t mode;
    bool local;
  } cases[] = {
      {"COLOR", "REMOTE", 3, false},
      {"color", "Remote", 3, false},
      {"MONO", "LOCAL", 1, true},
      {"COLOUR", "REMOTE ", 1, true},
      {"", "", 1, true},
  };
  for (const auto& c : cases) {
    WriteFile("CALLINFO.BBS", WithLine(WithLine(sample, 6, c.screen), 28, c.kind));
    ASSERT_EQ(ReadAs(kBbsCallinfo), -1);
    EXPECT_EQ(Door.GraphicsMode, c.mode) << c.screen;
    EXPECT_EQ(Door.LocalMode, c.local) << c.kind;
  }
}

TEST_F(Callinfo, PortIsTheFourthCharacterOrTheWholeShortLine) {
  // From "COM1:" only the fourth character counts, giving 1. "12" is shorter than four characters
  // and is read whole, giving 12; what is not a number gives 0.
  const std::pair<const char*, uint8_t> cases[] = {
      {"COM2", 2}, {"COM0", 0}, {"COM1:", 1}, {"COMx", 0}, {"1", 1}, {"12", 12}, {"", 0},
  };
  for (const auto& [line, port] : cases) {
    WriteFile("CALLINFO.BBS", WithLine(sample, 29, line));
    ASSERT_EQ(ReadAs(kBbsCallinfo), -1);
    EXPECT_EQ(Door.ComPort, port) << line;
    EXPECT_FALSE(Door.LocalMode) << line;  // line 28 alone decides
  }
}

TEST_F(Callinfo, AShortFileIsALocalCallInPlainText) {
  // Only two lines are present. The missing kind of call reads as empty, which is not "REMOTE", so
  // the call is local.
  WriteFile("CALLINFO.BBS", "ALICE VERNE\r\n3\r\n");
  ASSERT_EQ(ReadAs(kBbsCallinfo), -1);
  EXPECT_EQ(Door.UserFirstName, "ALICE");
  EXPECT_EQ(Door.GraphicsMode, kGraphicsAscii);
  EXPECT_TRUE(Door.LocalMode);
  EXPECT_EQ(Door.ComPort, 0);
  EXPECT_EQ(Door.BaudRate, 0);
}

}  // namespace
