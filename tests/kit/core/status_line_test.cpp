#include "kit/core/status_line.h"

#include <gtest/gtest.h>

#include "kit/console/console.h"
#include "kit/core/input.h"
#include "kit/state/door_state.h"
#include "pc/host/clock.h"
#include "tests/support/kit_fixture.h"

using namespace korvex;

namespace {

class StatusLineTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    StartLocal();
    Door.UserFirstName = "JOHN";
    Door.UserLastName = "SMITH";
  }
  // Starts the clock at h:m:s and lets `seconds` pass before the update.
  void StartAt(int h, int m, int s) {
    SetClock(h, m, s);
    Door.StartHour = static_cast<uint16_t>(h);
    Door.StartMinute = static_cast<uint16_t>(m);
    Door.StartSecond = static_cast<uint16_t>(s);
    Door.StartClockMs = pc::MonotonicMs();
  }
  void After(int seconds) {
    int t = (Door.StartHour * 3600 + Door.StartMinute * 60 + Door.StartSecond + seconds) % 86400;
    SetClock(t / 3600, t / 60 % 60, t % 60);
  }
  std::string TimeShown() { return ScreenText(74, 25, 7); }
  // The sysop presses function key n, read at once from the local keyboard.
  void Press(int n) {
    PressFunctionKey(n);
    uint8_t ch = 0;
    ReadLocalKey(ch);
  }
};

TEST(ElapsedTime, CountsAcrossMidnightOnce) {
  // The present time comes first and the start second. The present is earlier in the day here, so
  // one day is added: 10 s left before midnight and 10 s after it make 20.
  const Elapsed e = ElapsedTime(0, 0, 10, 23, 59, 50);
  EXPECT_EQ(e.hours, 0);
  EXPECT_EQ(e.minutes, 0);
  EXPECT_EQ(e.seconds, 20);
  const Elapsed f = ElapsedTime(14, 2, 5, 12, 0, 0);
  EXPECT_EQ(f.hours, 2);
  EXPECT_EQ(f.minutes, 2);
  EXPECT_EQ(f.seconds, 5);
}

TEST_F(StatusLineTest, NameBannerAndTimeInTheStatusColours) {
  Door.NodeNumber = 1;
  UpdateStatusLine();
  EXPECT_EQ(ScreenText(1, 25, 11), "JOHN SMITH ");
  EXPECT_EQ(ScreenText(22, 25, 37), "Another Korvex 7.0 Door Game - Node 1");
  EXPECT_EQ(ScreenText(21, 25, 1), " ");
  EXPECT_EQ(TimeShown(), "60:00  ");
  for (int x = 1; x <= 80; ++x)
    ASSERT_EQ(ScreenAttr(x, 25), 0x17) << x;
  EXPECT_FALSE(Door.StatusRedraw);
}

// The banner's right end stays at column 58: 37 characters from column 22, or 38 from column 21. A
// longer node number pushes the start to the left.
TEST_F(StatusLineTest, BannerStartsOneColumnEarlierForTwoDigitNodes) {
  Door.NodeNumber = 12;
  UpdateStatusLine();
  EXPECT_EQ(ScreenText(21, 25, 38), "Another Korvex 7.0 Door Game - Node 12");
}

TEST_F(StatusLineTest, TimeLeftCountsDownInMinutesAndSeconds) {
  struct Case {
    int timeLeft, start[3], elapsed;
    const char* shown;
  };
  const Case cases[] = {
      {5, {23, 59, 50}, 20, "4:40"}, {10, {12, 0, 0}, 30, "9:30"}, {10, {12, 0, 0}, 120, "8:00"},
      {10, {12, 0, 0}, 125, "7:55"}, {1, {12, 0, 0}, 0, "1:00"},   {1, {12, 0, 0}, 59, "0:01"},
  };
  for (const Case& c : cases) {
    Door.TimeLeft = static_cast<int16_t>(c.timeLeft);
    StartAt(c.start[0], c.start[1], c.start[2]);
    After(c.elapsed);
    UpdateStatusLine();
    EXPECT_EQ(TimeShown(), std::string(c.shown) + std::string(7 - strlen(c.shown), ' '))
        << c.timeLeft << " minutes, " << c.elapsed << " s elapsed";
  }
}

TEST_F(StatusLineTest, TheDoorEndsOnceAWholeMinuteOfTheLastHasPassed) {
  Door.TimeLeft = 1;
  StartAt(12, 0, 0);
  // One second less still shows "0:01" in the table above; at 60 s nothing is left, and the update
  // itself ends the door with code 0.
  After(60);
  EXPECT_EQ(ExitCodeOf([] { UpdateStatusLine(); }), 0);
  EXPECT_TRUE(Door.TimeExpired);
}

// NTP or the end of summer time sets the clock back an hour (or on) while the caller is in the
// door: the time left goes on from where it was, and the door does not end.
TEST_F(StatusLineTest, StepsOfTheTimeOfDayChangeNothing) {
  Door.TimeLeft = 10;
  StartAt(10, 0, 0);
  After(30);
  UpdateStatusLine();
  ASSERT_EQ(TimeShown(), "9:30   ");
  // Real time stands at 30 s after the start throughout. The steps go to just before the start, an
  // hour back, an hour on, and the start itself, so a count taken from the time of day would
  // differ in every round.
  const struct { int h, m, s; } steps[] = {{9, 59, 55}, {9, 0, 30}, {11, 0, 30}, {10, 0, 0}};
  for (const auto& step : steps) {
    StepClock(step.h, step.m, step.s);
    EXPECT_EQ(ExitCodeOf([] { UpdateStatusLine(); }), -1) << step.h << ":" << step.m;
    EXPECT_EQ(TimeShown(), "9:30   ") << step.h << ":" << step.m;
    // With 9:30 on show MinutesLeft still gives 10: a minute that has only begun is not taken off.
    EXPECT_EQ(MinutesLeft(), 10);
  }
  // Advance moves real time on by 60 s, which must come off the 9:30 even though the time of day
  // was last stepped back to 10:00:00.
  clock.Advance(60'000);
  UpdateStatusLine();
  EXPECT_EQ(TimeShown(), "8:30   ") << "real time still counts";
}

// 999 minutes from the drop file and one F7: "1004:00" fills columns 74 to 80. The updates, one
// a second, must not scroll the sysop's screen.
TEST_F(StatusLineTest, ATimeThatReachesTheLastColumnScrollsNothing) {
  console::Write("the frame's top row");
  // A cursor position away from the status row, checked again at the end to show that six updates
  // leave it alone.
  console::GotoXY(10, 12);
  Door.TimeLeft = 999;
  Door.TimeAdjust = 5;
  UpdateStatusLine();
  EXPECT_EQ(TimeShown(), "1004:00");
  for (int i = 1; i <= 5; ++i) {
    clock.Advance(1000);
    UpdateStatusLine();
  }
  EXPECT_EQ(TimeShown(), "1003:55");
  EXPECT_EQ(ScreenText(1, 1, 19), "the frame's top row");
  EXPECT_EQ(ScreenText(1, 25, 11), "JOHN SMITH ");
  EXPECT_EQ(console::WhereX(), 10);
  EXPECT_EQ(console::WhereY(), 12);
}

// No time left at the first update: the door ends with a line end for the caller, made where the
// caller's cursor is, and the status row stays on the bottom row.
TEST_F(StatusLineTest, ATimeOutLeavesTheStatusRowWhereItIs) {
  console::Write("the frame's top row");
  console::GotoXY(1, 5);
  Door.TimeLeft = 0;
  EXPECT_EQ(ExitCodeOf([] { UpdateStatusLine(); }), 0);
  EXPECT_TRUE(Door.TimeExpired);
  EXPECT_EQ(ScreenText(1, 25, 11), "JOHN SMITH ");
  // A line end made on the bottom row would have scrolled the status text up into row 24, so that
  // row must be blank. The window ends at row 24, which keeps row 25 out of ordinary scrolling.
  EXPECT_EQ(ScreenRow(24), std::string(80, ' '));
  EXPECT_EQ(ScreenText(1, 1, 19), "the frame's top row");
  EXPECT_EQ(console::WhereY(), 6) << "the line end went to the caller's row";
  EXPECT_EQ(console::WindowBottom(), 24);
}

TEST_F(StatusLineTest, UpdatePutsTheCursorWindowAndColoursBack) {
  console::TextColor(14);
  console::TextBackground(1);
  Door.LocalFore = 14;
  Door.LocalBack = 1;
  console::GotoXY(33, 21);
  UpdateStatusLine();
  EXPECT_EQ(console::WhereX(), 33);
  EXPECT_EQ(console::WhereY(), 21);
  EXPECT_EQ(console::WindowBottom(), 24);
  // 0x1E is yellow (14) on blue (1), the caller's colours from before the update and not the row's
  // own 0x17.
  EXPECT_EQ(console::TextAttr(), 0x1E);
  EXPECT_TRUE(pc::CursorVisible(pc::Video().frame));
}

// "STATFORE 300" keeps 44 in its byte: light red, blinking, as "STATFORE 28" would give.
TEST_F(StatusLineTest, AStatusColourOf32OrMoreBlinks) {
  Door.StatusFore = 44;
  UpdateStatusLine();
  // 44 modulo 16 is 12, light red. With the blink bit 0x80 and the blue background 0x10 that makes
  // 0x9C.
  EXPECT_EQ(ScreenAttr(1, 25), 0x9C);
  EXPECT_EQ(ScreenAttr(74, 25), 0x9C);
}

TEST_F(StatusLineTest, MonoDrawsInTheColoursInForce) {
  Door.UseColor = false;
  UpdateStatusLine();
  // 0x07 is light grey on black: without colour the status colours are not applied.
  EXPECT_EQ(ScreenAttr(1, 25), 0x07);
}

TEST_F(StatusLineTest, HelpLineStaysUntilF1AgainAndTheTimeKeepsCounting) {
  UpdateStatusLine();
  ToggleHelpLine();
  const std::string help = kHelpLine;
  EXPECT_EQ(ScreenText(1, 25, 61), help);
  EXPECT_EQ(help.size(), 61u);
  After(30);
  UpdateStatusLine();
  EXPECT_EQ(ScreenText(1, 25, 61), help) << "the help line stays up";
  EXPECT_EQ(TimeShown(), "59:30  ");
  // Toggling off only changes the state; the help text stays on screen until the next update draws
  // the name again. Toggling on draws at once, as the first check shows.
  ToggleHelpLine();
  EXPECT_EQ(ScreenText(1, 25, 61), help);
  UpdateStatusLine();
  EXPECT_EQ(ScreenText(1, 25, 11), "JOHN SMITH ");
}

TEST_F(StatusLineTest, SysopKeysGiveAndTakeFiveMinutes) {
  Door.TimeLeft = 10;
  for (int i = 0; i < 3; ++i)
    PressFunctionKey(7);
  TypeLocal("x");
  EXPECT_EQ(ReadKey(), 'x');
  UpdateStatusLine();
  EXPECT_EQ(TimeShown(), "25:00  ");

  Door.TimeAdjust = 0;
  for (int i = 0; i < 3; ++i)
    PressFunctionKey(8);
  TypeLocal("y");
  EXPECT_EQ(ReadKey(), 'y') << "the wait's one update came after the first F8";
  TypeLocal("z");
  EXPECT_EQ(ExitCodeOf([] { ReadKey(); }), 0) << "the next wait's update ends the door";
  EXPECT_TRUE(Door.TimeExpired);
}

// The minutes left are worked out wider than the 16 bits that hold them: five more minutes for
// a caller at the most the drop file can give must not end the call, and five fewer for a caller
// already at the least must not bring the call back to life.
TEST_F(StatusLineTest, TimeAtTheEndsOfSixteenBitsKeepsItsSign) {
  struct Case {
    int16_t timeLeft;
    int key;
    int exitCode;
  };
  const Case cases[] = {{32767, 7, -1}, {32767, 8, -1}, {-32768, 8, 0}, {-32768, 7, 0}};
  for (const Case& c : cases) {
    Door.TimeLeft = c.timeLeft;
    Door.TimeAdjust = 0;
    Door.TimeExpired = false;
    StartAt(12, 0, 0);
    Press(c.key);
    EXPECT_EQ(ExitCodeOf([] { UpdateStatusLine(); }), c.exitCode) << c.timeLeft << " F" << c.key;
    EXPECT_EQ(Door.TimeExpired, c.exitCode == 0) << c.timeLeft << " F" << c.key;
  }
}

// The sysop holding F7 down (the keyboard repeats it) gives more and more time, never a time
// that wraps to a negative one and ends the call; held F8 never wraps to a positive one.
TEST_F(StatusLineTest, HeldF7NeverWrapsTheAdjustmentToNegative) {
  Door.TimeLeft = 10;
  StartAt(12, 0, 0);
  for (int i = 0; i < 7000; ++i)
    Press(7);
  EXPECT_GT(Door.TimeAdjust, 0);
  EXPECT_EQ(ExitCodeOf([] { UpdateStatusLine(); }), -1);
  for (int i = 0; i < 14000; ++i)
    Press(8);
  EXPECT_LT(Door.TimeAdjust, 0);
  EXPECT_EQ(ExitCodeOf([] { UpdateStatusLine(); }), 0);
}

TEST_F(StatusLineTest, StatusOffMeansNoStatusLineAndNoTimeLimit) {
  Door.StatusLine = false;
  // A negative time would end the door at the first update if the status line were on.
  Door.TimeLeft = -5;
  TypeLocal("k");
  EXPECT_EQ(ReadKey(), 'k');
  EXPECT_EQ(ScreenRow(25), std::string(80, ' '));
}

}  // namespace
