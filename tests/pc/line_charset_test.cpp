// The caller's character set on a real line: a socketpair, raw or speaking telnet, with the
// door's CP437 on one side and the caller's bytes on the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>

#include "pc/codec/charset.h"
#include "pc/codec/charset_choice.h"
#include "pc/codec/cp437.h"
#include "pc/codec/telnet.h"
#include "pc/host/fd_line.h"
#include "pc/host/idle.h"
#include "tests/pc/line_peer.h"
#include "tests/support/hex.h"

namespace {

using pc::Charset;
using pc::CharsetMode;
using pc::FdLine;
using namespace pc::telnet;

class LineCharset : public ::testing::Test {
 protected:
  void SetUp() override { signal(SIGPIPE, SIG_IGN); }

  // Wait points until the line has something for the door, or a generous bound passed.
  static std::string ReadWhenThere(FdLine& line) {
    for (int i = 0; i < 100 && !line.ByteReady(); ++i)
      pc::WaitPoint(50);
    return TakeAll(line);
  }
};

std::string Cmd(uint8_t verb, uint8_t option) {
  return {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

TEST_F(LineCharset, Utf8GoesOutAndComesBackAsCp437) {
  FdPair p = MakeSocketPair();
  FdLine line(p.mine.get(), p.mine.get(), {"fd"});
  line.SetCharset(CharsetMode::kUtf8);
  SendText(line, "\x1b[2J\xDB\xDF\xDC \xFE\r\n");
  EXPECT_TRUE(line.Drain());
  const std::string want = "\x1b[2J\x1b[H█▀▄ ■\r\n";
  EXPECT_EQ(ReadFor(p.theirs.get(), 1000, want.size()), want);

  WriteAll(p.theirs.get(), "Caf\xC3\xA9 \xE2\x96\x88 \xF0\x9F\x98\x80!");
  EXPECT_EQ(ReadWhenThere(line), "Caf\x82 \xDB !") << "an emoji has no CP437 byte: dropped";
  EXPECT_EQ(line.SettleCharset().charset, Charset::kUtf8);
}

// A CP437 terminal typing a byte that starts a UTF-8 character is held only a moment.
TEST_F(LineCharset, AnUnfinishedCharacterIsGivenOutAfterAQuietSpell) {
  FdPair p = MakeSocketPair();
  FdLine line(p.mine.get(), p.mine.get(), {"fd"});
  line.SetCharset(CharsetMode::kUtf8);
  WriteAll(p.theirs.get(), "\xC9");  // ╔ in CP437
  pc::WaitPoint(20);
  EXPECT_FALSE(line.ByteReady()) << "held for its rest";
  EXPECT_EQ(ReadWhenThere(line), "\xC9");
}

// Every byte the door may send while SendRoom says so fits: a line filled to the brim with
// characters of every length, a clear's cursor home included, at every offset, keeps its
// buffer's bound and loses nothing on the wire.
TEST_F(LineCharset, SendRoomKeepsRoomForTheLongestCharacter) {
  const std::string pattern = "x\x1b[2J\xDB";  // 1, 1, 1, 1, 4 and 3 bytes on the wire
  for (bool telnet : {false, true}) {
    for (size_t offset = 0; offset < 11; ++offset) {
      FdPair p = MakeSocketPair();
      FdLine line(p.mine.get(), p.mine.get(), {"fd", telnet});
      line.SetCharset(CharsetMode::kUtf8);
      pc::CharsetFilter filter(Charset::kUtf8);
      std::string want;
      size_t most = 0;
      for (size_t i = 0; line.SendRoom(); ++i) {
        const uint8_t b =
            static_cast<uint8_t>(i < offset ? 'x' : pattern[(i - offset) % pattern.size()]);
        line.Send(b);
        filter.Encode(b, want);
        most = std::max(most, line.OutputBuffered());
      }
      ASSERT_LE(most, FdLine::kOutputCapacity) << "telnet " << telnet << " offset " << offset;
      if (offset != 0) continue;
      std::string got;
      const size_t greeting = telnet ? pc::TelnetFilter().Greeting().size() : 0;
      for (int i = 0; i < 300 && got.size() < greeting + want.size(); ++i) {
        pc::WaitPoint(10);
        got += ReadFor(p.theirs.get(), 10);
      }
      EXPECT_EQ(got.substr(greeting), want) << "telnet " << telnet;
    }
  }
}

// AUTO on a telnet line: after the greeting the question for the terminal type and the cursor
// probe; the client's name and report are answers, never the caller's keys.
TEST_F(LineCharset, AutoAsksTheTelnetClientAndProbesTheCursor) {
  FdPair p = MakeSocketPair();
  FdLine line(p.mine.get(), p.mine.get(), {"telnet", true});
  line.SetCharset(CharsetMode::kAuto);
  pc::WaitPoint(0);
  const std::string greeting = pc::TelnetFilter().Greeting();
  const std::string start = greeting + Cmd(kDo, kOptTerminalType) + std::string(pc::kCursorProbe);
  EXPECT_EQ(ReadFor(p.theirs.get(), 1000, start.size()), start);

  WriteAll(p.theirs.get(), Cmd(kWill, kOptTerminalType));
  pc::WaitPoint(100);
  const std::string send = {static_cast<char>(kIac),
                            static_cast<char>(kSb),
                            static_cast<char>(kOptTerminalType),
                            static_cast<char>(kTerminalTypeSend),
                            static_cast<char>(kIac),
                            static_cast<char>(kSe)};
  EXPECT_EQ(ReadFor(p.theirs.get(), 1000, send.size()), send);
  WriteAll(p.theirs.get(),
           std::string{static_cast<char>(kIac), static_cast<char>(kSb),
                       static_cast<char>(kOptTerminalType), static_cast<char>(kTerminalTypeIs)} +
               "XTERM" + std::string{static_cast<char>(kIac), static_cast<char>(kSe)} +
               "\x1b[24;2RRIPSCRIP");
  EXPECT_EQ(ReadWhenThere(line), "RIPSCRIP");
  const pc::CharsetDecision d = line.SettleCharset();
  EXPECT_EQ(d.charset, Charset::kUtf8);
  EXPECT_EQ(d.why, "cursor column 2; terminal type XTERM");
  SendText(line, "\xDB");
  EXPECT_TRUE(line.Drain());
  EXPECT_EQ(ReadFor(p.theirs.get(), 1000, 3), "█");
}

// AUTO on a raw line: the probe alone, and without an answer the door's own CP437.
TEST_F(LineCharset, AutoOnARawLineWithoutAnAnswerStaysCp437) {
  FdPair p = MakeSocketPair();
  FdLine line(p.mine.get(), p.mine.get(), {"fd"});
  line.SetCharset(CharsetMode::kAuto);
  SendText(line, "\xDB");
  EXPECT_TRUE(line.Drain());
  const std::string want = std::string(pc::kCursorProbe) + "\xDB";
  EXPECT_EQ(ReadFor(p.theirs.get(), 1000, want.size()), want);
  WriteAll(p.theirs.get(), "k");
  EXPECT_EQ(ReadWhenThere(line), "k");
  const pc::CharsetDecision d = line.SettleCharset();
  EXPECT_EQ(d.charset, Charset::kCp437);
  EXPECT_EQ(d.why, "no answer to the cursor probe");
  SendText(line, "\xDB\x1b[2J");
  EXPECT_TRUE(line.Drain());
  EXPECT_EQ(ReadFor(p.theirs.get(), 1000, 8), "\xDB\x1b[2J\x1b[H");
}

// The door's default: the line never heard of a character set, and carries every byte as is,
// but for the cursor home after a clear that a VT-style terminal needs.
TEST_F(LineCharset, Cp437CarriesEveryByteAsItIsButTheHome) {
  FdPair p = MakeSocketPair();
  FdLine line(p.mine.get(), p.mine.get(), {"fd"});
  line.SetCharset(CharsetMode::kCp437);
  std::string all;
  for (int b = 0; b < 256; ++b)
    all += static_cast<char>(b);
  SendText(line, all + "\x1b[2J");
  EXPECT_TRUE(line.Drain());
  EXPECT_EQ(ReadFor(p.theirs.get(), 1000, all.size() + 7), all + "\x1b[2J\x1b[H");
  WriteAll(p.theirs.get(), all);
  std::string got;
  for (int i = 0; i < 100 && got.size() < all.size(); ++i)
    got += ReadWhenThere(line);
  EXPECT_EQ(got, all);
}

// The terminal's answers on a real line, as the caller's terminal sends them: its name (a raw
// line has none), a cursor report at once (before the door settles), late (after it), twice
// (one each side, the second with the other column) or none. Every byte out and in is exact:
// the probe, the screen's first bytes in what was settled, and only the caller's keys read.
enum class Timing { kAtOnce, kLate, kTwice, kNone };
struct AnswerCase {
  const char* what;
  const char* name;  // nullptr: a raw line
  int column;
  Timing timing;
  Charset want;
  const char* why;
};

class LineAnswers : public LineCharset, public ::testing::WithParamInterface<AnswerCase> {};

std::string Report(int column) {
  return "\x1b[1;" + std::to_string(column) + "R";
}

TEST_P(LineAnswers, TheReportDecidesAndIsNeverAKey) {
  const AnswerCase& c = GetParam();
  const bool telnet = c.name != nullptr;
  FdPair p = MakeSocketPair();
  FdLine line(p.mine.get(), p.mine.get(), {"fd", telnet});
  line.SetCharset(CharsetMode::kAuto);
  pc::WaitPoint(0);
  std::string start = std::string(pc::kCursorProbe);
  if (telnet) start = pc::TelnetFilter().Greeting() + Cmd(kDo, kOptTerminalType) + start;
  ASSERT_EQ(Hex(ReadFor(p.theirs.get(), 1000, start.size())), Hex(start));
  if (telnet) {
    WriteAll(p.theirs.get(), Cmd(kWill, kOptTerminalType));
    for (int i = 0; i < 20 && !Readable(p.theirs.get()); ++i)
      pc::WaitPoint(50);
    ReadFor(p.theirs.get(), 100);  // the SB SEND
    WriteAll(p.theirs.get(),
             std::string{static_cast<char>(kIac), static_cast<char>(kSb),
                         static_cast<char>(kOptTerminalType), static_cast<char>(kTerminalTypeIs)} +
                 c.name + std::string{static_cast<char>(kIac), static_cast<char>(kSe)});
  }
  const int other = c.column == 2 ? 3 : 2;
  std::string before = "a";
  if (c.timing == Timing::kAtOnce || c.timing == Timing::kTwice) before = Report(c.column) + before;
  WriteAll(p.theirs.get(), before);
  EXPECT_EQ(Hex(ReadWhenThere(line)), Hex("a"));
  const pc::CharsetDecision d = line.SettleCharset();
  EXPECT_EQ(d.charset, c.want);
  EXPECT_EQ(d.why, c.why);

  std::string after = "k";
  if (c.timing == Timing::kLate) after = Report(c.column) + after;
  if (c.timing == Timing::kTwice) after = Report(other) + after;
  WriteAll(p.theirs.get(), after);
  EXPECT_EQ(Hex(ReadWhenThere(line)), Hex("k"));
  EXPECT_EQ(line.SettleCharset().charset, c.want) << "settled once";

  SendText(line, "\x1b[2J\xDB");
  EXPECT_TRUE(line.Drain());
  const std::string screen = c.want == Charset::kUtf8 ? "\x1b[2J\x1b[H█" : "\x1b[2J\x1b[H\xDB";
  EXPECT_EQ(Hex(ReadFor(p.theirs.get(), 1000, screen.size())), Hex(screen));
}

constexpr Charset kU = Charset::kUtf8;
constexpr Charset kC = Charset::kCp437;

INSTANTIATE_TEST_SUITE_P(
    NameColumnTiming, LineAnswers,
    ::testing::Values(
        // PuTTY set to CP437, xterm in LANG=C: the name says UTF-8, the terminal does not.
        AnswerCase{"xterm_3_at_once", "XTERM", 3, Timing::kAtOnce, kC,
                   "cursor column 3; terminal type XTERM"},
        AnswerCase{"xterm_2_at_once", "XTERM", 2, Timing::kAtOnce, kU,
                   "cursor column 2; terminal type XTERM"},
        AnswerCase{"xterm_3_late", "XTERM", 3, Timing::kLate, kU, "terminal type XTERM"},
        AnswerCase{"xterm_3_twice", "XTERM", 3, Timing::kTwice, kC,
                   "cursor column 3; terminal type XTERM"},
        AnswerCase{"xterm_none", "XTERM", 0, Timing::kNone, kU, "terminal type XTERM"},
        // tmux with TERM=ansi.
        AnswerCase{"ansi_2_at_once", "ANSI", 2, Timing::kAtOnce, kU,
                   "cursor column 2; terminal type ANSI"},
        AnswerCase{"ansi_3_at_once", "ANSI", 3, Timing::kAtOnce, kC,
                   "cursor column 3; terminal type ANSI"},
        AnswerCase{"ansi_2_late", "ANSI", 2, Timing::kLate, kC, "terminal type ANSI"},
        AnswerCase{"ansi_2_twice", "ANSI", 2, Timing::kTwice, kU,
                   "cursor column 2; terminal type ANSI"},
        AnswerCase{"ansi_none", "ANSI", 0, Timing::kNone, kC, "terminal type ANSI"},
        AnswerCase{"footerm_2_at_once", "FOOTERM", 2, Timing::kAtOnce, kU,
                   "cursor column 2; terminal type FOOTERM"},
        AnswerCase{"footerm_2_late", "FOOTERM", 2, Timing::kLate, kC,
                   "no answer to the cursor probe; terminal type FOOTERM not known"},
        AnswerCase{"footerm_none", "FOOTERM", 0, Timing::kNone, kC,
                   "no answer to the cursor probe; terminal type FOOTERM not known"},
        AnswerCase{"xterm256_2_late", "XTERM-256COLOR", 2, Timing::kLate, kU,
                   "terminal type XTERM-256COLOR"},
        AnswerCase{"xterm256_3_twice", "XTERM-256COLOR", 3, Timing::kTwice, kC,
                   "cursor column 3; terminal type XTERM-256COLOR"},
        AnswerCase{"raw_2_at_once", nullptr, 2, Timing::kAtOnce, kU, "cursor column 2"},
        AnswerCase{"raw_3_at_once", nullptr, 3, Timing::kAtOnce, kC, "cursor column 3"},
        AnswerCase{"raw_2_late", nullptr, 2, Timing::kLate, kC, "no answer to the cursor probe"},
        AnswerCase{"raw_3_twice", nullptr, 3, Timing::kTwice, kC, "cursor column 3"},
        AnswerCase{"raw_none", nullptr, 0, Timing::kNone, kC, "no answer to the cursor probe"}),
    [](const auto& info) { return std::string(info.param.what); });

// Answers in a character set the sysop named, CP437 or UTF-8, and at any time: never keys. An
// ESC the caller typed is a key, a moment later; an arrow key and a status report's answer pass
// as they came.
TEST_F(LineCharset, AnswersAreNoKeysInEveryCharacterSet) {
  for (CharsetMode mode : {CharsetMode::kCp437, CharsetMode::kUtf8}) {
    FdPair p = MakeSocketPair();
    FdLine line(p.mine.get(), p.mine.get(), {"fd"});
    line.SetCharset(mode);
    WriteAll(p.theirs.get(), "\x1b[24;2R\x1b[?62;22c");
    pc::WaitPoint(50);
    WriteAll(p.theirs.get(), "x\x1b[1;3R\x1b[A\x1b[0n");
    EXPECT_EQ(Hex(ReadWhenThere(line)), Hex("x\x1b[A\x1b[0n"));
    WriteAll(p.theirs.get(), "\x1b");
    pc::WaitPoint(20);
    EXPECT_FALSE(line.ByteReady()) << "the ESC is held for what may follow";
    EXPECT_EQ(Hex(ReadWhenThere(line)), Hex("\x1b")) << "then it is the caller's key";
  }
}

}  // namespace
