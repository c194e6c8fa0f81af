/*
 * Checks the byte format spoken between a door and its watchers, in memory and with no sockets.
 * Frames are written by AppendWatchFrame and fed back through a WatchFrameReader, which is built
 * with the frame types it accepts and the longest payload it takes. The other tests cover the text
 * of the hello, written and parsed back, and the clock that turns seconds into minutes and hours.
 */
#include "pc/codec/watch_protocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using pc::WatchFrame;

struct Sent {
  WatchFrame type;
  std::string payload;
};

// The empty payload shows that a frame without content still arrives as a frame. The 70000 bytes
// are more than a 16-bit length could hold and more than the largest piece fed below, so that
// frame has to be put together from many feeds.
const std::vector<Sent> kStream = {
    {WatchFrame::kHello, "korvex-watch 1\nnode=1\npid=7\n"},
    {WatchFrame::kScreen, std::string("\x1b[H\x1b[J\xe2\x96\x88", 9)},
    {WatchFrame::kScreen, ""},
    {WatchFrame::kScreen, std::string(70000, 'x')},
    {WatchFrame::kEnd, "end reason=F10 status=0"},
};

std::string Encoded(const std::vector<Sent>& frames) {
  std::string out;
  for (const Sent& f : frames)
    pc::AppendWatchFrame(out, f.type, f.payload);
  return out;
}

// Next also returns false on a broken stream, so an empty result does not tell waiting from
// failure; callers check Held or Broken for that.
std::vector<Sent> Drain(pc::WatchFrameReader& reader) {
  std::vector<Sent> got;
  WatchFrame type;
  std::string payload;
  while (reader.Next(type, payload))
    got.push_back({type, payload});
  return got;
}

void ExpectSame(const std::vector<Sent>& got, const std::vector<Sent>& want) {
  // A fatal check, because the loop indexes both vectors by the size of one. It leaves only this
  // helper, not the calling test.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].type, want[i].type) << i;
    EXPECT_EQ(got[i].payload, want[i].payload) << i;
  }
}

TEST(WatchFrames, AreTakenWholeHoweverTheStreamIsCut) {
  const std::string bytes = Encoded(kStream);
  // A byte at a time, and in pieces of random sizes.
  {
    pc::WatchFrameReader reader("HSEX", 1 << 20);
    std::vector<Sent> got;
    for (char c : bytes) {
      // The view points at the loop variable, which changes on the next turn, so the reader has to
      // keep its own copy of the byte.
      reader.Feed(std::string_view(&c, 1));
      for (Sent& s : Drain(reader))
        got.push_back(s);
    }
    ExpectSame(got, kStream);
    EXPECT_EQ(reader.Held(), 0u);
  }
  // The fixed seed makes every run cut the stream at the same places, so a failure can be
  // repeated.
  std::mt19937 random(19961122);
  for (int round = 0; round < 50; ++round) {
    pc::WatchFrameReader reader("HSEX", 1 << 20);
    std::vector<Sent> got;
    for (size_t at = 0; at < bytes.size();) {
      // Pieces are 1 to 9000 bytes, the last one cut to what remains; never zero, or the loop
      // might not advance.
      const size_t n = std::min(bytes.size() - at, static_cast<size_t>(random() % 9000 + 1));
      reader.Feed(std::string_view(bytes).substr(at, n));
      at += n;
      for (Sent& s : Drain(reader))
        got.push_back(s);
    }
    ExpectSame(got, kStream);
    EXPECT_FALSE(reader.Broken());
  }
}

TEST(WatchFrames, AStreamThatIsNoWatchProtocolEndsTheConversation) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string types;
    size_t longest;
  };
  std::string tooLong;
  pc::AppendWatchFrame(tooLong, WatchFrame::kKeys, std::string(4097, 'a'));
  std::string wrongSide;
  pc::AppendWatchFrame(wrongSide, WatchFrame::kScreen, "x");
  const Case cases[] = {
      {"a longer frame than allowed", tooLong, "AKR", 4096},
      {"a frame of the other side", wrongSide, "AKR", 4096},
      {"bytes typed at a terminal", "hello there\r\n", "AKR", 4096},
      {"a length past what any side sends", std::string("K\xff\xff\xff\xff", 5), "AKR", 4096},
  };
  for (const Case& c : cases) {
    pc::WatchFrameReader reader(c.types, c.longest);
    reader.Feed(c.bytes);
    WatchFrame type;
    std::string payload;
    EXPECT_FALSE(reader.Next(type, payload)) << c.what;
    // A false Next alone could mean a frame still incomplete; Broken shows that more bytes would
    // not help.
    EXPECT_TRUE(reader.Broken()) << c.what;
  }
  // The longest allowed frame is taken.
  std::string longest;
  // 4096 is the limit itself, while the refused frame above has 4097: the bound is inclusive.
  pc::AppendWatchFrame(longest, WatchFrame::kKeys, std::string(4096, 'a'));
  pc::WatchFrameReader reader("AKR", 4096);
  reader.Feed(longest);
  WatchFrame type;
  std::string payload;
  EXPECT_TRUE(reader.Next(type, payload));
  EXPECT_EQ(payload.size(), 4096u);
}

TEST(WatchHello, CarriesTheCallAndKeepsEachValueOnItsLine) {
  pc::WatchHello h;
  h.node = 12;
  h.pid = 4242;
  // A raw line feed in the name would start a new line of the hello, and a raw escape would reach
  // the terminal of whoever lists it. Each becomes one question mark, and the printable rest
  // stays.
  h.caller = "JOHN\nSMITH\x1b[2J";
  h.timeLimited = true;
  h.secondsLeft = 3570;
  h.line = "tcp:127.0.0.1:2323";
  h.startEpoch = 1767000000;
  h.runningSeconds = 31;
  const std::string text = pc::EncodeWatchHello(h);
  EXPECT_EQ(text,
            "korvex-watch 1\nnode=12\npid=4242\ncaller=JOHN?SMITH?[2J\nleft=3570\n"
            "line=tcp:127.0.0.1:2323\nstart=1767000000\nrunning=31\n");
  pc::WatchHello back;
  ASSERT_TRUE(pc::ParseWatchHello(text, back));
  EXPECT_EQ(back.node, 12);
  EXPECT_EQ(back.pid, 4242);
  EXPECT_EQ(back.caller, "JOHN?SMITH?[2J");
  EXPECT_TRUE(back.timeLimited);
  EXPECT_EQ(back.secondsLeft, 3570);
  EXPECT_EQ(back.line, "tcp:127.0.0.1:2323");
  EXPECT_EQ(back.startEpoch, 1767000000);
  EXPECT_EQ(back.runningSeconds, 31);

  h.timeLimited = false;
  // The earlier parse left timeLimited true in back, so this one must clear it.
  ASSERT_TRUE(pc::ParseWatchHello(pc::EncodeWatchHello(h), back));
  EXPECT_FALSE(back.timeLimited);
}

TEST(WatchHello, IsReadOnlyFromADoorOfThisVersion) {
  struct Case {
    const char* text;
    bool read;
  };
  // Several rows sit just past a limit: node 256 after 255, pid and left 2147483648 after the
  // 32-bit maximum, running one above the 64-bit maximum. Time left may be negative, but running
  // and start may not.
  const Case cases[] = {
      {"korvex-watch 1\nnode=1\npid=5\n", true},
      {"korvex-watch 1\nnode=1\npid=5\ncolour=blue\n", true},  // a key of a later door
      {"korvex-watch 1\nnode=1\n", false},                     // no pid
      {"korvex-watch 1\npid=5\n", false},                      // no node
      {"korvex-watch 1\nnode=x\npid=5\n", false},
      {"korvex-watch 1\nnode=1\npid=-5\n", false},
      {"korvex-watch 2\nnode=1\npid=5\n", false},
      {"", false},
      // Numbers out of their range, or no numbers, are no hello.
      {"korvex-watch 1\nnode=1\npid=5\nrunning=-9223372036854775808\n", false},
      {"korvex-watch 1\nnode=1\npid=5\nrunning=9223372036854775808\n", false},
      {"korvex-watch 1\nnode=1\npid=5\nrunning=-1\n", false},
      {"korvex-watch 1\nnode=1\npid=5\nrunning=3x\n", false},
      {"korvex-watch 1\nnode=1\npid=5\nstart=-1\n", false},
      {"korvex-watch 1\nnode=1\npid=5\nstart=99999999999999999999\n", false},
      {"korvex-watch 1\nnode=1\npid=5\nleft=2147483648\n", false},
      {"korvex-watch 1\nnode=1\npid=5\nleft=soon\n", false},
      {"korvex-watch 1\nnode=256\npid=5\n", false},
      {"korvex-watch 1\nnode=1\npid=2147483648\n", false},
      {"korvex-watch 1\nnode=1\npid=5\nleft=-90\nstart=0\nrunning=0\n", true},
      {"korvex-watch 1\nnode=255\npid=2147483647\nleft=none\n", true},
  };
  for (const Case& c : cases) {
    pc::WatchHello h;
    EXPECT_EQ(pc::ParseWatchHello(c.text, h), c.read) << c.text;
  }
}

TEST(WatchClock, ShowsTimeAsTheStatusLineDoes) {
  EXPECT_EQ(pc::WatchClock(3570), "59:30");
  EXPECT_EQ(pc::WatchClock(65), "1:05");
  EXPECT_EQ(pc::WatchClock(0), "0:00");
  // The sign is written once, in front: 90 seconds are 1 minute 30, not a negative minute with
  // negative seconds.
  EXPECT_EQ(pc::WatchClock(-90), "-1:30");
  EXPECT_EQ(pc::WatchClock(3725), "62:05");
  // With the flag, minutes past 59 carry into hours: 3725 is 62:05, or 1:02:05. Below one hour no
  // hour is shown.
  EXPECT_EQ(pc::WatchClock(3725, true), "1:02:05");
  EXPECT_EQ(pc::WatchClock(31, true), "0:31");
  // The longest times there are, to the second.
  EXPECT_EQ(pc::WatchClock(INT64_MIN), "-153722867280912930:08");
  // The magnitude of INT64_MIN does not fit in int64_t, so plain negation would overflow. It ends
  // in 08 where INT64_MAX ends in 07.
  EXPECT_EQ(pc::WatchClock(INT64_MIN, true), "-2562047788015215:30:08");
  EXPECT_EQ(pc::WatchClock(INT64_MAX), "153722867280912930:07");
}

}  // namespace
