// The RIP probe and what the key waits do with the rest of a terminal's answer: a RIP terminal's
// answer is never the caller's key, and a key the caller types is never taken for an answer.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "kit/core/input.h"
#include "kit/core/rip_probe.h"
#include "kit/state/door_state.h"
#include "pc/interrupts.h"
#include "tests/support/kit_fixture.h"

namespace {

// A caller whose bytes arrive at given moments of the test's clock, counted from the query. Once
// the probe has ended (its line end has gone out after the query), each look at a line with
// nothing there lets a millisecond pass, so that the key waits see time go by as they poll; the
// probe's own time is its delays.
class TimedCaller : public MemoryLine {
 public:
  explicit TimedCaller(TestClock& clock) : clock_(clock) {}
  void At(uint64_t msAfterQuery, const std::string& bytes) {
    for (char c : bytes) schedule_.push_back({msAfterQuery, c});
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
    if (queryMs_ != 0 && sent.size() >= 2 && sent.compare(sent.size() - 2, 2, "\r\n") == 0)
      probeEnded_ = true;
  }

 private:
  struct Byte {
    uint64_t at;
    char byte;
  };
  TestClock& clock_;
  std::deque<Byte> schedule_;
  uint64_t queryMs_ = 0;
  bool probeEnded_ = false;
};

class RipAnswerTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    pc::SetComLineForTest(1, &timed);
    StartRemote();
    Door.StatusRedraw = false;
    // Giving up a time slice comes back at once: the waits' time is the test's clock alone.
    for (uint8_t vector : {0x28, 0x2F, 0x15}) pc::SetIntVec(vector, pc::IgnoreInterrupt);
  }
  TimedCaller timed{clock};
};

// The probe takes 14 characters; the rest of the answer, up to and including its line end, is
// no key either.
TEST_F(RipAnswerTest, TheRestOfALongAnswerIsNoKey) {
  for (const char* answer :
       {"RIPSCRIP015400\r\n", "RIPSCRIP015400\n", "RIPSCRIP015400 RIPterm 1.54\r\n"}) {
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

}  // namespace
