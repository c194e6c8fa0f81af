/*
 * Runs the local logon, which takes the place of a drop file: it draws a box, asks for a name at
 * the keyboard and fills in the Door record. The tests queue the typed lines first, then run the
 * logon and look at the screen, the Door fields and whatever is left in the keyboard buffer. Door
 * values that the logon uses, such as the sysop's name or MaxTime, have to be set before it runs.
 */
#include <gtest/gtest.h>

#include "tests/kit/dropfiles/drop_fixture.h"

using namespace korvex;

namespace {

// The box is drawn in CP437 line characters: two corners around 31 dashes make 33 columns. The
// middle row matches with 10 spaces, the 11 letters of the title and 10 more spaces between its
// sides.
const std::string kTop = "\xDA" + std::string(31, '\xC4') + "\xBF";
const std::string kMiddle = "\xB3          Local Logon          \xB3";
const std::string kBottom = "\xC0" + std::string(31, '\xC4') + "\xD9";

class LocalLogonTest : public DropFileTest {
 protected:
  // Types the lines at the keyboard and runs the local logon as the drop-file step.
  void LogOn(std::initializer_list<std::string_view> typed) {
    // All the lines go into the buffer before the logon starts, so an answer it does not ask for
    // stays there for the test to find.
    for (std::string_view line : typed)
      TypeLine(line);
    // A failed ASSERT leaves only this helper; the calling test still runs on.
    ASSERT_EQ(ReadAs(kBbsLocal), -1);
  }
};

TEST_F(LocalLogonTest, DrawsTheBoxAndAsksWithTheSysopsName) {
  Door.SysopFirstName = "Doran";
  Door.SysopLastName = "Melkis";
  LogOn({"john smith"});
  EXPECT_EQ(TrimmedScreenRow(1), "");
  EXPECT_EQ(TrimmedScreenRow(2), kTop);
  EXPECT_EQ(TrimmedScreenRow(3), kMiddle);
  EXPECT_EQ(TrimmedScreenRow(4), kBottom);
  EXPECT_EQ(TrimmedScreenRow(5), "");
  EXPECT_EQ(TrimmedScreenRow(6), "Please enter your name below (or leave blank for Doran Melkis):");
  EXPECT_EQ(TrimmedScreenRow(7), ">john smith");
  EXPECT_EQ(TrimmedScreenRow(8), "");
  EXPECT_EQ(kTop.size(), 33u);
}

TEST_F(LocalLogonTest, AFullNameNeedsNoSecondQuestion) {
  LogOn({"john smith"});
  EXPECT_EQ(Door.UserFirstName, "JOHN");
  EXPECT_EQ(Door.UserLastName, "SMITH");
  // Three box rows, the question and the answer make five; the blank rows above and below the box
  // are not counted.
  EXPECT_EQ(ScreenLines().size(), 5u);  // box, question, answer
}

TEST_F(LocalLogonTest, AFirstNameAloneAsksForTheLastName) {
  LogOn({"john", "smith"});
  EXPECT_EQ(TrimmedScreenRow(8), "Please enter your last name:");
  EXPECT_EQ(TrimmedScreenRow(9), ">smith");
  EXPECT_EQ(Door.UserFirstName, "JOHN");
  EXPECT_EQ(Door.UserLastName, "SMITH");
}

TEST_F(LocalLogonTest, AnEmptyLastNameIsAcceptedAndNotAskedAgain) {
  LogOn({"john", "", "never read"});
  EXPECT_EQ(Door.UserFirstName, "JOHN");
  EXPECT_EQ(Door.UserLastName, "");
  EXPECT_TRUE(pc::KeyInBuffer());  // the third line is still waiting
}

TEST_F(LocalLogonTest, AnEmptyAnswerMeansTheSysop) {
  Door.SysopFirstName = "Doran";
  Door.SysopLastName = "Melkis";
  LogOn({""});
  EXPECT_EQ(Door.UserFirstName, "DORAN");
  EXPECT_EQ(Door.UserLastName, "MELKIS");
  EXPECT_EQ(Door.SysopFirstName, "Doran");  // the sysop's own fields are left as they were
}

// Only the first space divides the name and later ones are dropped, so "mary ann smith" gives MARY
// and ANNSMITH. A leading space leaves the first name empty and puts JOHN in the last name.
// Letters above 127 keep their case.
TEST_F(LocalLogonTest, NamesAreSplitAtTheFirstSpace) {
  const struct {
    const char* typed;
    const char* first;
    const char* last;
  } cases[] = {
      {" john", "", "JOHN"},
      {"mary ann smith", "MARY", "ANNSMITH"},
      {"J\x94rg  M\x81ller", "J\x94RG", "M\x81LLER"},
  };
  for (const auto& c : cases) {
    pc::ResetVideo();
    console::ResetConsole();
    LogOn({c.typed});
    EXPECT_EQ(Door.UserFirstName, c.first) << c.typed;
    EXPECT_EQ(Door.UserLastName, c.last) << c.typed;
    EXPECT_FALSE(pc::KeyInBuffer()) << c.typed;
  }
}

TEST_F(LocalLogonTest, LongNamesAreCutToTheirFields) {
  LogOn({std::string(40, 'a') + " " + std::string(40, 'b')});
  EXPECT_EQ(Door.UserFirstName.str(), std::string(30, 'A'));
  EXPECT_EQ(Door.UserLastName.str(), std::string(30, 'B'));
}

TEST_F(LocalLogonTest, SetsTheLocalCallersLevels) {
  Door.ComPort = 2;
  LogOn({"john smith"});
  EXPECT_TRUE(Door.LocalMode);
  EXPECT_EQ(Door.GraphicsMode, kGraphicsAnsi);
  EXPECT_TRUE(Door.AnsiEnabled);
  EXPECT_EQ(Door.TimeLeft, 120);
  EXPECT_EQ(Door.SecurityLevel, 255);
  EXPECT_EQ(Door.BaudRate, 0);
  EXPECT_EQ(Door.ComPort, 2);  // left alone
}

TEST_F(LocalLogonTest, ALowerMaxTimeWins) {
  Door.MaxTime = 45;
  LogOn({"john smith"});
  EXPECT_EQ(Door.TimeLeft, 45);
}

// The number passes through 16 signed bits and then 8: 258 ends as 258 - 256 = 2 and 65537 as 1,
// while 40000 turns negative and is refused. "$A" is hexadecimal 10. A number in the second
// argument does not count.
TEST_F(LocalLogonTest, APositiveFirstArgumentIsTheNode) {
  const struct {
    std::vector<std::string> args;
    uint8_t node;
  } cases[] = {
      // Anything that is not a positive number leaves the node as it was (9 here).
      {{"2"}, 2},   {{"0"}, 9},     {{"-1"}, 9},    {{"/N5"}, 9},    {{}, 9},
      {{"258"}, 2}, {{"65537"}, 1}, {{"40000"}, 9}, {{"x", "3"}, 9}, {{"$A"}, 10},
  };
  for (const auto& c : cases) {
    SetArguments(c.args);
    // Set again on each pass, since a refused argument would otherwise show the node of the case
    // before.
    Door.NodeNumber = 9;
    LogOn({"john smith"});
    EXPECT_EQ(Door.NodeNumber, c.node) << (c.args.empty() ? "" : c.args[0]);
  }
}

}  // namespace
