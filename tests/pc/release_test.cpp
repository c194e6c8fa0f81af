// How long the stand-in's time-slice release sleeps, and what ends the sleep.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <thread>

#include "pc/host/idle.h"

namespace {

TEST(ReleaseMs, ShortAfterActivityThenLongerThenUntilSomethingHappens) {
  struct {
    int streak, expected;
  } cases[] = {
      {0, 0},  {1, 1},  {2, 2},   {3, 4},  {4, 8},   {5, 16},
      {6, 32}, {7, 64}, {8, 128}, {9, -1}, {10, -1}, {64, -1},
  };
  for (const auto& c : cases) {
    pc::ReleaseState s;
    s.streak = c.streak;
    EXPECT_EQ(pc::ReleaseMs(s, 500), c.expected) << "streak " << c.streak;
  }
}

TEST(ReleaseMs, AClockKeptInTheIdleLoopWakesOnceASecondJustAfterTheSecond) {
  struct Case {
    int perClockRead, sinceClockRead, msIntoSecond, streak, expected;
  };
  const Case cases[] = {
      // Right after the read: until 20 ms into the next second.
      {10, 0, 30, 64, 990},
      {10, 0, 0, 64, 1020},
      {10, 0, 950, 64, 70},
      {10, 0, 999, 64, 21},
      {10, 0, 30, 1, 990},
      {10, 0, 30, 0, 0},  // right after a key: a yield; the sleep comes after the next read
      {1, 0, 400, 64, 620},
      // The releases until the next read only yield.
      {10, 1, 30, 64, 0},
      {10, 5, 500, 0, 0},
      {10, 9, 950, 64, 0},
      // More releases than between the last two reads: the read is late; short sleeps that
      // end before the second does.
      {10, 10, 500, 64, 250},
      {10, 12, 900, 64, 120},
      {10, 10, 500, 3, 4},
      {1, 1, 999, 64, 21},
  };
  for (const Case& c : cases) {
    pc::ReleaseState s;
    s.streak = c.streak;
    s.clockLoop = true;
    s.perClockRead = c.perClockRead;
    s.sinceClockRead = c.sinceClockRead;
    EXPECT_EQ(pc::ReleaseMs(s, c.msIntoSecond), c.expected)
        << c.perClockRead << " " << c.sinceClockRead << " " << c.msIntoSecond << " " << c.streak;
  }
}

TEST(ReleaseMs, AClockReadOnceWithNoPatternYetStillWakesBeforeTheSecondIsOver) {
  pc::ReleaseState s;
  s.streak = 64;
  s.clockLoop = true;
  s.perClockRead = 0;
  EXPECT_EQ(pc::ReleaseMs(s, 900), 120);
  EXPECT_EQ(pc::ReleaseMs(s, 100), 250);
}

TEST(ReleaseMs, AClockLoopThatEndedLeavesTheWaitToInput) {
  pc::ReleaseState s;
  s.streak = 64;
  s.clockLoop = false;
  s.perClockRead = 10;
  EXPECT_EQ(pc::ReleaseMs(s, 950), -1);
}

TEST(ReleaseMs, NeverSleepsPastTheMomentTheProgramIsDueAndOnlyYieldsOnceItHasCome) {
  struct Case {
    bool clockLoop;
    int perClockRead, sinceClockRead, streak;
    int64_t untilDueMs;
    int expected;
  };
  const Case cases[] = {
      {false, 0, 0, 64, 3600000, 3600000},  // nothing else to wake for: until then
      {false, 0, 0, 64, 5, 5},
      {false, 0, 0, 4, 100, 8},  // the growing sleeps stay as they are
      {false, 0, 0, 4, 3, 3},
      {false, 0, 0, 64, 0, 0},      // due now, or overdue: only a yield
      {true, 10, 0, 64, 300, 300},  // a clock's next second later than the moment
      {true, 10, 0, 64, 5000, 990},
      {false, 0, 0, 64, -1, -1},  // due at no moment
  };
  for (const Case& c : cases) {
    pc::ReleaseState s;
    s.clockLoop = c.clockLoop;
    s.perClockRead = c.perClockRead;
    s.sinceClockRead = c.sinceClockRead;
    s.streak = c.streak;
    s.untilDueMs = c.untilDueMs;
    EXPECT_EQ(pc::ReleaseMs(s, 30), c.expected)
        << c.clockLoop << " " << c.streak << " due in " << c.untilDueMs;
  }
}

// A pipe the wait points watch; it counts the bytes that came.
class PipeSource : public pc::PollSource {
 public:
  PipeSource() {
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
    pc::AddPollSource(this);
  }
  ~PipeSource() override {
    pc::RemovePollSource(this);
    close(fds_[0]);
    close(fds_[1]);
  }
  int PollFd() const override { return fds_[0]; }
  short PollEvents() const override { return POLLIN; }
  void OnPoll(short revents) override {
    char b;
    if ((revents & POLLIN) && read(fds_[0], &b, 1) == 1) {
      ++bytes;
      pc::NoteActivity();
    }
  }
  int TimerMs() const override { return timerMs; }
  int WriteEnd() const { return fds_[1]; }

  int bytes = 0;
  int timerMs = -1;

 private:
  int fds_[2];
};

TEST(ReleaseSlice, WithNoClockToKeepAWaitGoesToSleepUntilInputComes) {
  PipeSource source;
  pc::NoteActivity();
  // A byte comes a good while after the sleeps have stopped growing.
  std::thread caller([&source] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    if (write(source.WriteEnd(), "k", 1) != 1) std::abort();
  });
  int releases = 0;
  while (source.bytes == 0 && releases < 1000) {
    pc::ReleaseSlice();
    ++releases;
  }
  caller.join();
  EXPECT_EQ(source.bytes, 1);
  // The growing sleeps, then one release that lasted until the byte came: no spinning.
  EXPECT_LE(releases, 12);
}

TEST(ReleaseSlice, ATimerThatBringsNothingDoesNotEndTheSleep) {
  PipeSource source;
  source.timerMs = 5;  // wakes the waits every 5 ms with nothing to show for it
  pc::NoteActivity();
  std::thread caller([&source] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    if (write(source.WriteEnd(), "k", 1) != 1) std::abort();
  });
  const uint64_t waitPoints = pc::IdleCounters().waitPoints;
  int releases = 0;
  while (source.bytes == 0 && releases < 1000) {
    pc::ReleaseSlice();
    ++releases;
  }
  caller.join();
  EXPECT_EQ(source.bytes, 1);
  EXPECT_LE(releases, 12) << "the timer's wakes stay inside the releases";
  EXPECT_GT(pc::IdleCounters().waitPoints - waitPoints, 20u) << "and the timer was served";
}

}  // namespace
