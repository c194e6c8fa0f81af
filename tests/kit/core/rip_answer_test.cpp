// The RIP probe and what the key waits do with the rest of a terminal's answer: a RIP terminal's
// answer is never the caller's key, and a key the caller types is never taken for an answer.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "kit/core/input.h"
#include "kit/core/rip_probe.h"
#include "kit/state/door_state.h"
#include "pc/host/clock.h"
#include "pc/host/idle.h"
#include "pc/machine/dos.h"
#include "pc/machine/interrupts.h"
#include "tests/support/hex.h"
#include "tests/support/kit_fixture.h"

using namespace korvex;

namespace {

// A caller whose bytes arrive at given moments of the test's clock, counted from the query. Once
// the probe has ended (its line end has gone out after the query), each look at a line with
// nothing there lets a millisecond pass, so that the key waits see time go by as they poll; the
// probe's own time is its delays.
class TimedCaller : public MemoryLine {
 public:
  explicit TimedCaller(TestClock& clock) : clock_(clock) {}
  void At(uint64_t msAfterQuery, const std::string& bytes) {
    for (char c : bytes)
      schedule_.push_back({msAfterQuery, c});
  }
  void QuerySent() { queryMs_ = clock_.ms; }

  bool ByteReady() const override {
    const bool ready =
        queryMs_ != 0 && !schedule_.empty() && clock_.ms >= queryMs_ + schedule_.front().at;
    if (!ready && probeEnded_) clock_.Advance(1);
    return ready;
  }
  uint8_t TakeByte() override {
    if (!ByteReady()) return 0;
    const char c = schedule_.front().byte;
    schedule_.pop_front();
    return static_cast<uint8_t>(c);
  }
  void Send(uint8_t byte) override {
    MemoryLine::Send(byte);
    if (sent.size() >= 3 && sent.compare(sent.size() - 3, 3, "\x1B[!") == 0) QuerySent();
    if (queryMs_ != 0 && !probeEnded_ && sent.size() >= 2 &&
        sent.compare(sent.size() - 2, 2, "\r\n") == 0) {
      probeEnded_ = true;
      probeMs_ = clock_.ms - queryMs_;
    }
  }
  // How long after the query the probe ended (its line end went out).
  uint64_t ProbeMs() const { return probeMs_; }

 private:
  struct Byte {
    uint64_t at;
    char byte;
  };
  TestClock& clock_;
  std::deque<Byte> schedule_;
  uint64_t queryMs_ = 0;
  bool probeEnded_ = false;
  uint64_t probeMs_ = 0;
};

const std::string kStatusAnswer = "\x1B[0n";
// The full probe's time: a first pause of 222 ms, then 667 looks 2 ms apart.
constexpr uint64_t kFullProbeMs = 222 + 667 * 2;

class RipAnswerTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    pc::SetComLineForTest(1, &timed);
    StartRemote();
    Door.StatusRedraw = false;
    // Giving up a time slice comes back at once: the waits' time is the test's clock alone.
    for (uint8_t vector : {0x28, 0x2F, 0x15})
      pc::SetIntVec(vector, pc::IgnoreInterrupt);
  }
  // A fresh caller for one case of a table.
  TimedCaller& NewCaller(uint8_t probe = kRipProbeFull) {
    callers_.emplace_back(clock);
    pc::SetComLineForTest(1, &callers_.back());
    StartRemote();
    Door.StatusRedraw = false;
    Door.LastRemoteByte = 0;
    Door.RipProbe = probe;
    return callers_.back();
  }
  TimedCaller timed{clock};

 private:
  std::deque<TimedCaller> callers_;
};

// The probe takes 14 characters; a line end right behind them is the answer's end and no key
// either.
TEST_F(RipAnswerTest, TheLineEndOfAWholeAnswerIsNoKey) {
  for (const char* answer : {"RIPSCRIP015400\r\n", "RIPSCRIP015400\n", "RIPSCRIP015400\r"}) {
    SCOPED_TRACE(answer);
    TimedCaller caller2(clock);
    pc::SetComLineForTest(1, &caller2);
    StartRemote();
    Door.StatusRedraw = false;
    Door.LastRemoteByte = 0;
    caller2.At(0, answer);
    caller2.At(6000, "k");
    EXPECT_TRUE(DetectRip());
    EXPECT_EQ(ReadKey(), 'k') << "the rest of the answer ended no wait";
  }
}

TEST_F(RipAnswerTest, AWholeAnswerTwoSecondsLateIsNoKeyAndSetsNothing) {
  timed.At(2000, "RIPSCRIP015400\r\n");
  timed.At(6000, "k");
  EXPECT_FALSE(DetectRip()) << "the probe's window had ended";
  EXPECT_EQ(ReadKey(), 'k');
}

TEST_F(RipAnswerTest, AnAnswerSplitAtTheEndOfTheProbeIsTakenWhole) {
  // The probe's window is 222 ms and 667 passes of 2 ms: "RI" comes in it, the rest just after.
  timed.At(1540, "RI");
  timed.At(1570, "PSCRIP015400\r\n");
  timed.At(6000, "k");
  EXPECT_FALSE(DetectRip());
  EXPECT_EQ(ReadKey(), 'k');
}

// A terminal that sends no line end: the caller's key a moment later is a key.
TEST_F(RipAnswerTest, AnAnswerWithoutALineEndEndsAtThePause) {
  timed.At(0, "RIPSCRIP015400");
  timed.At(1900, "k");
  EXPECT_TRUE(DetectRip());
  EXPECT_EQ(ReadKey(), 'k');
  timed.At(2200, "RIPSCRIP015400");
  timed.At(2400, "j");
  EXPECT_EQ(ReadKey(), 'j') << "a late answer without a line end ends at the pause too";
}

TEST_F(RipAnswerTest, AfterAPauseTheRestOfTheProbesStartIsKeys) {
  timed.At(1540, "RI");
  timed.At(1900, "P");
  EXPECT_FALSE(DetectRip());
  EXPECT_EQ(ReadKey(), 'P');
}

// The caller presses keys while the door waits, soon after the query: an R, and R followed by
// other keys, are keys like any other, in their order.
TEST_F(RipAnswerTest, AnRTypedByTheCallerIsAKey) {
  struct Case {
    const char* typed;
    const char* keys;
  };
  const Case cases[] = {{"R", "R"}, {"RX", "RX"}, {"RIX", "RIX"}, {"RR", "RR"}, {"x", "x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TimedCaller caller2(clock);
    pc::SetComLineForTest(1, &caller2);
    StartRemote();
    Door.StatusRedraw = false;
    Door.LastRemoteByte = 0;
    caller2.At(1800, c.typed);
    EXPECT_FALSE(DetectRip());
    std::string keys;
    for (size_t i = 0; i < std::string(c.keys).size(); ++i)
      keys += static_cast<char>(ReadKey());
    EXPECT_EQ(keys, c.keys);
  }
}

TEST_F(RipAnswerTest, ALateAnswerAfterThreeSecondsIsKeys) {
  timed.At(3200, "RIP\r");
  EXPECT_FALSE(DetectRip());
  EXPECT_EQ(ReadKey(), 'R');
  EXPECT_EQ(ReadKey(), 'I');
}

TEST_F(RipAnswerTest, AShortAnswerWithItsLineEndInTheProbeLeavesTheNextKeyAlone) {
  timed.At(0, "RIP\r\n");
  timed.At(1800, "R");
  EXPECT_TRUE(DetectRip());
  EXPECT_EQ(ReadKey(), 'R');
}

// A RIP answer is whole at 14 characters or at its line end: what the caller sends after it is
// the caller's, however soon after the screen it comes.
TEST_F(RipAnswerTest, WhatFollowsAWholeAnswerIsTheCallers) {
  struct Case {
    const char* answer;
    uint64_t keyAt;  // after the query; 0: with the answer
    const char* key;
    uint8_t probe;
  };
  const Case cases[] = {
      {"RIPSCRIP015400", 300, "x", kRipProbeFull},
      {"RIPSCRIP015400", 300, "\r", kRipProbeFull},
      {"RIPSCRIP015400", 30, "x", kRipProbeQuick},
      {"RIPSCRIP015400\x1B[0n", 30, "x", kRipProbeQuick},
      {"RIPSCRIP015400 RIPterm 1.54\r\n", 0, " ", kRipProbeFull},
      {"RIPSCRIP015400x", 0, "x", kRipProbeQuick},
      {"RIP\r", 300, "\r", kRipProbeFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.answer) + (c.probe == kRipProbeQuick ? "quick" : "full"));
    TimedCaller& caller2 = NewCaller(c.probe);
    caller2.At(0, c.answer);
    caller2.At(c.keyAt, c.key);
    caller2.At(6000, "k");
    EXPECT_TRUE(DetectRip());
    EXPECT_EQ(ReadKey(), static_cast<uint8_t>(c.key[0])) << "the key was taken as the answer";
  }
}

// The quick probe asks for the terminal's status after the RIP query: the answer to that ends
// the probe, and what came before it is the whole RIP answer. It ends as well at 14
// characters, and otherwise at the full probe's time.
TEST_F(RipAnswerTest, TheQuickProbeEndsWhenTheTerminalHasAnswered) {
  struct Case {
    const char* terminal;
    uint64_t at;
    std::string answer;
    bool rip;
    uint64_t endsAt;
  };
  const Case cases[] = {
      {"RIP", 40, "RIPSCRIP015400" + kStatusAnswer, true, 40},
      {"RIP, short answer", 40, "RIP" + kStatusAnswer, true, 40},
      {"RIP, answer in two pieces", 40, "RIPSCR", true, 70},
      {"plain ANSI", 25, kStatusAnswer, false, 25},
      {"answers something else", 25, "xRIP" + kStatusAnswer, false, 25},
      {"silent", 0, "", false, kFullProbeMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    TimedCaller& caller2 = NewCaller(kRipProbeQuick);
    caller2.At(c.at, c.answer);
    if (c.answer == "RIPSCR") caller2.At(70, "IP0154" + kStatusAnswer);
    caller2.At(5000, "k");
    EXPECT_EQ(DetectRip(), c.rip);
    EXPECT_EQ(caller2.ProbeMs(), c.endsAt);
    EXPECT_EQ(caller2.sent, "\x1B[0;30m\r\n\x1B[!\x1B[5n\r\n");
    EXPECT_EQ(ReadKey(), 'k') << "the status answer was taken as a key";
  }
}

TEST_F(RipAnswerTest, TheFullProbeKeepsItsBytesAndItsTime) {
  EXPECT_FALSE(DetectRip());
  EXPECT_EQ(timed.sent, "\x1B[0;30m\r\n\x1B[!\r\n");
  EXPECT_EQ(timed.ProbeMs(), kFullProbeMs);
  TimedCaller& rip = NewCaller();
  rip.At(100, "RIPSCRIP015400");
  EXPECT_TRUE(DetectRip());
  EXPECT_EQ(rip.ProbeMs(), 222u) << "the answer was there after the first pause";
}

// A status answer that comes after the quick probe has ended, within the late-answer window, is
// no key; an Escape the caller types is one, then and later.
TEST_F(RipAnswerTest, ALateStatusAnswerIsNoKeyButATypedEscapeIs) {
  struct Case {
    const char* what;
    uint64_t at;
    std::string bytes;
    std::string keys;
  };
  const Case cases[] = {
      {"late status answer", 1800, kStatusAnswer + "k", "k"},
      {"after 14 characters", 0, "RIPSCRIP015400" + kStatusAnswer + "k", "k"},
      {"Escape typed", 1800, "\x1B", "\x1B"},
      {"Escape and [ typed", 1800, "\x1B[", "\x1B["},
      {"Escape [ 0 typed", 1800, "\x1B[0x", "\x1B[0x"},
      {"status answer after the window", 3200, kStatusAnswer, kStatusAnswer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TimedCaller& caller2 = NewCaller(kRipProbeQuick);
    caller2.At(c.at, c.bytes);
    DetectRip();
    std::string keys;
    while (keys.size() < c.keys.size())
      keys += static_cast<char>(ReadKey());
    EXPECT_EQ(Hex(keys), Hex(c.keys));
  }
}

// Either probe sleeps until a byte comes or its time is up, rather than looking every 2 ms: a
// silent terminal's whole probe is a handful of wait points. (On the real clock, so that the
// sleeps are real ones.)
TEST_F(RipAnswerTest, TheProbeSleepsWhileItWaits) {
  pc::SetMonotonicClockForTest(nullptr);
  for (uint8_t probe : {kRipProbeFull, kRipProbeQuick}) {
    SCOPED_TRACE(probe == kRipProbeQuick ? "quick" : "full");
    NewCaller(probe);
    const uint64_t before = pc::IdleCounters().waitPoints;
    EXPECT_FALSE(DetectRip());
    EXPECT_LT(pc::IdleCounters().waitPoints - before, 10u);
  }
}

}  // namespace
