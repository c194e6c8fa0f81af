// How long the stand-in's time-slice release sleeps.
#include <gtest/gtest.h>

#include "pc/idle.h"

namespace {

TEST(ReleaseMs, ShortAfterActivityThenLongerUpToTheLongest) {
  const int expected[] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 250, 250};
  for (int streak = 0; streak < 11; ++streak) {
    pc::ReleaseState s;
    s.streak = streak;
    EXPECT_EQ(pc::ReleaseMs(s, 500), expected[streak]) << "streak " << streak;
  }
  pc::ReleaseState old;
  old.streak = 64;
  EXPECT_EQ(pc::ReleaseMs(old, 500), pc::kLongestReleaseMs);
}

TEST(ReleaseMs, AClockKeptInTheIdleLoopIsReadJustAfterEachSecond) {
  struct Case {
    int perClockRead, sinceClockRead, msIntoSecond, expected;
  };
  const Case cases[] = {
      {10, 0, 30, 99},    // (1000 - 30 + 20) / 10
      {10, 7, 30, 330},   // three left
      {10, 9, 950, 70},   // the last one ends 20 ms into the next second
      {10, 10, 500, 520}, // more releases than before: as if one were left
      {1, 0, 0, 1020},
  };
  for (const Case& c : cases) {
    pc::ReleaseState s;
    s.streak = 64;
    s.clockLoop = true;
    s.perClockRead = c.perClockRead;
    s.sinceClockRead = c.sinceClockRead;
    EXPECT_EQ(pc::ReleaseMs(s, c.msIntoSecond), std::min(c.expected, pc::kLongestReleaseMs))
        << c.perClockRead << " " << c.sinceClockRead << " " << c.msIntoSecond;
  }
}

TEST(ReleaseMs, TheRampStillRulesRightAfterActivity) {
  pc::ReleaseState s;
  s.streak = 0;
  s.clockLoop = true;
  s.perClockRead = 10;
  EXPECT_EQ(pc::ReleaseMs(s, 30), 0) << "a release outside a long wait does not sleep";
}

TEST(ReleaseMs, AClockLoopThatEndedNoLongerShortensTheSleeps) {
  pc::ReleaseState s;
  s.streak = 64;
  s.clockLoop = false;
  s.perClockRead = 10;
  EXPECT_EQ(pc::ReleaseMs(s, 950), pc::kLongestReleaseMs);
}

}  // namespace
