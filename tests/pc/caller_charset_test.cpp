#include "pc/codec/caller_charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/codec/charset_choice.h"
#include "pc/codec/telnet.h"

namespace {

using pc::CallerCharset;
using pc::Charset;
using pc::CharsetMode;
using namespace pc::telnet;

constexpr uint64_t kStart = 1'000'000;

// Gives the charset as text, so that a failed comparison prints a readable name.
const char* Name(Charset c) {
  return c == Charset::kUtf8 ? "UTF-8" : "CP437";
}

// Goes through unsigned char so that bytes from 0x80 up do not turn negative where char is signed.
std::string Encoded(CallerCharset& c, const std::string& cp437) {
  std::string out;
  for (unsigned char b : cp437)
    c.Encode(b, out);
  return out;
}

// What the door reads of what the caller sent, piece by piece, `gapMs` apart, with the held
// bytes given out wherever they are due.
struct Typed {
  // Collects the output of all pieces; `now` is the time at which the next piece arrives.
  std::string read;
  uint64_t now = kStart;
};
// The clock moves on after each piece and Due is asked at the new time, so held bytes wait one gap
// before the next piece can complete them. With a gap of 0, Due is asked at the very moment the
// piece came.
void Type(CallerCharset& c, Typed& t, const std::vector<std::string>& pieces, uint64_t gapMs) {
  for (const std::string& piece : pieces) {
    c.Input(piece, t.now, t.read);
    t.now += gapMs;
    c.Due(t.now, t.read);
  }
}

// A telnet client that has named its terminal, or refused to.
pc::TelnetFilter ClientSaying(const std::string& answer) {
  // The question goes out before the answer is fed in, as in a real session. What the filter would
  // send back is dropped; only the state it has reached matters to Settle.
  pc::TelnetFilter t;
  t.Greeting();
  t.AskTerminalType();
  std::string data, replies;
  t.Input(answer, data, replies);
  return t;
}

// The telnet subnegotiation IAC SB TERMINAL-TYPE IS name IAC SE. The bytes are given as a braced
// list because IS is the byte 0, which would end a C string early; the casts are there because a
// braced list of char does not take a value such as 255 unconverted.
std::string Is(const std::string& name) {
  return std::string{static_cast<char>(kIac), static_cast<char>(kSb),
                     static_cast<char>(kOptTerminalType), static_cast<char>(kTerminalTypeIs)} +
         name + std::string{static_cast<char>(kIac), static_cast<char>(kSe)};
}
// Only agrees to the option. A client that sends this and no Is() has promised a name and never
// given it.
std::string Will() {
  return std::string{static_cast<char>(kIac), static_cast<char>(kWill),
                     static_cast<char>(kOptTerminalType)};
}
std::string Wont() {
  return std::string{static_cast<char>(kIac), static_cast<char>(kWont),
                     static_cast<char>(kOptTerminalType)};
}

// The door's own bytes both ways, but for the cursor home after a clear and the terminal's
// answers, which are no keys in any character set.
TEST(CallerCharset, Cp437IsTheDoorsOwnBytesButForTheHomeAndTheAnswers) {
  CallerCharset c;
  c.Start(CharsetMode::kCp437, kStart);
  EXPECT_EQ(Encoded(c, "\x1b[2J\xDB\xFF"), "\x1b[2J\x1b[H\xDB\xFF");
  Typed t;
  Type(c, t, {"\xC3", "\xA4\x1b[1;2R", "\x1b[?62;22c\x1b[A"}, 0);
  EXPECT_EQ(t.read, "\xC3\xA4\x1b[A") << "no character held, the answers cut";
  EXPECT_EQ(c.Settle(nullptr).charset, Charset::kCp437);
}

TEST(CallerCharset, Utf8NamedByTheSysopNeedsNoAnswer) {
  CallerCharset c;
  c.Start(CharsetMode::kUtf8, kStart);
  EXPECT_EQ(Encoded(c, "\xDB\x1b[2J"), "█\x1b[2J\x1b[H");
  Typed t;
  Type(c, t, {"caf\xC3", "\xA9"}, 0);
  EXPECT_EQ(t.read, "caf\x82");
  const pc::CharsetDecision d = c.Settle(nullptr);
  EXPECT_STREQ(Name(d.charset), "UTF-8");
  EXPECT_EQ(d.why, "");
}

// One terminal's behaviour after the probe; `why` is compared word for word with the decision's
// reason.
struct AutoCase {
  const char* what;
  std::vector<std::string> pieces;  // what the terminal sends, in reads 10 ms apart
  std::string read;                 // what the door reads of it
  Charset want;
  std::string why;
};

class CallerCharsetAuto : public ::testing::TestWithParam<AutoCase> {};

// The cursor report never reaches the door, wherever it is cut; what else the caller sends
// does, in its order.
TEST_P(CallerCharsetAuto, ChoosesFromTheReportAndCutsItOut) {
  const AutoCase& c = GetParam();
  CallerCharset charset;
  charset.Start(CharsetMode::kAuto, kStart);
  Typed t;
  Type(charset, t, c.pieces, 10);
  // nullptr means there is no telnet client to ask, so the cursor report alone decides and the
  // reason says nothing of a terminal type.
  const pc::CharsetDecision d = charset.Settle(nullptr);
  EXPECT_EQ(t.read, c.read);
  EXPECT_STREQ(Name(d.charset), Name(c.want));
  EXPECT_EQ(d.why, c.why);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallerCharsetAuto,
    ::testing::Values(
        AutoCase{"utf8_terminal", {"\x1b[24;2R"}, "", Charset::kUtf8, "cursor column 2"},
        AutoCase{"cp437_terminal", {"\x1b[24;3R"}, "", Charset::kCp437, "cursor column 3"},
        AutoCase{"report_in_pieces",
                 {"\x1b", "[2", "4;", "2", "R"},
                 "",
                 Charset::kUtf8,
                 "cursor column 2"},
        AutoCase{"rip_answer_after_it",
                 {"\x1b[1;3RRIPSCRIP015400"},
                 "RIPSCRIP015400",
                 Charset::kCp437,
                 "cursor column 3"},
        AutoCase{"keys_around_it", {"a\x1b[5;2", "Rb"}, "ab", Charset::kUtf8, "cursor column 2"},
        AutoCase{"a_key_sequence_is_no_report",
                 {"\x1b[A"},
                 "\x1b[A",
                 Charset::kCp437,
                 "no answer to the cursor probe"},
        AutoCase{"the_first_report_decides",
                 {"\x1b[1;2R\x1b[1;3R"},
                 "",
                 Charset::kUtf8,
                 "cursor column 2"},
        AutoCase{"device_attributes_too",
                 {"\x1b[?62;22c\x1b[1;3R"},
                 "",
                 Charset::kCp437,
                 "cursor column 3"},
        AutoCase{"silent", {}, "", Charset::kCp437, "no answer to the cursor probe"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(CallerCharset, TheStartOfAReportIsGivenOutWhenNoRestComes) {
  CallerCharset c;
  c.Start(CharsetMode::kAuto, kStart);
  std::string read;
  c.Input("\x1b[1", kStart, read);
  EXPECT_EQ(read, "");
  EXPECT_EQ(c.MsUntilDue(kStart), static_cast<int>(CallerCharset::kQuietMs));
  // One millisecond short of the quiet spell the bytes are still held; at exactly kQuietMs they
  // come out.
  c.Due(kStart + CallerCharset::kQuietMs - 1, read);
  EXPECT_EQ(read, "");
  c.Due(kStart + CallerCharset::kQuietMs, read);
  EXPECT_EQ(read, "\x1b[1");
  EXPECT_EQ(c.MsUntilDue(kStart + CallerCharset::kQuietMs), -1) << "nothing is held any more";
}

// A slow terminal's report, after the door made its choice, is still no key, however late,
// and a second one too; the choice was made once.
TEST(CallerCharset, ALateReportIsCutOutAndChangesNothing) {
  for (const uint64_t after : {uint64_t{500}, uint64_t{3300}, uint64_t{600'000}}) {
    CallerCharset c;
    c.Start(CharsetMode::kAuto, kStart);
    EXPECT_STREQ(Name(c.Settle(nullptr).charset), "CP437");
    std::string read;
    c.Input("x\x1b[3;2Ry", kStart + after, read);
    c.Input("\x1b[3;2R", kStart + after + 2400, read);
    EXPECT_EQ(read, "xy") << after;
    EXPECT_STREQ(Name(c.Settle(nullptr).charset), "CP437") << "the choice was made once";
  }
}

TEST(CallerCharset, AfterTheChoiceUtf8IsReadAndWritten) {
  CallerCharset c;
  c.Start(CharsetMode::kAuto, kStart);
  std::string read;
  c.Input("\x1b[1;2R", kStart, read);
  // The report has already arrived, but Encode goes on writing CP437 until Settle is called.
  EXPECT_EQ(Encoded(c, "\xDB"), "\xDB") << "CP437 until the choice is made";
  ASSERT_STREQ(Name(c.Settle(nullptr).charset), "UTF-8");
  EXPECT_EQ(Encoded(c, "\xDB"), "█");
  c.Input("\xC3\xA9", kStart + 10, read);
  EXPECT_EQ(read, "\x82");
}

// A character begun and not finished is taken as the CP437 bytes it is after the quiet spell,
// before a report's start that came after it.
TEST(CallerCharset, HeldBytesComeOutInTheirOrder) {
  CallerCharset c;
  c.Start(CharsetMode::kUtf8, kStart);
  std::string read;
  c.Input("\xC3", kStart, read);
  EXPECT_EQ(read, "");
  // The wait is counted from when the byte came: 40 ms later, 40 ms less remain.
  EXPECT_EQ(c.MsUntilDue(kStart + 40), static_cast<int>(CallerCharset::kQuietMs) - 40);
  c.Due(kStart + CallerCharset::kQuietMs, read);
  EXPECT_EQ(read, "\xC3");

  // Chosen by its name before the report came: the report is still watched for.
  const pc::TelnetFilter telnet = ClientSaying(Will() + Is("XTERM"));
  CallerCharset a;
  a.Start(CharsetMode::kAuto, kStart);
  ASSERT_STREQ(Name(a.Settle(&telnet).charset), "UTF-8");
  std::string both;
  a.Input("\xC3", kStart, both);
  // The escape cannot continue the character C3 began, yet neither is given out: an unfinished
  // character and an unfinished report are held at the same time.
  a.Input("\x1b[1", kStart + 10, both);
  EXPECT_EQ(both, "");
  // The quiet spell is counted from the later piece here, so both are due, and C3 must come out
  // first because it came first.
  a.Due(kStart + 10 + CallerCharset::kQuietMs, both);
  EXPECT_EQ(both, "\xC3\x1b[1");
}

// What a telnet client says of its terminal, together with its cursor report, and the choice that
// must follow.
struct TelnetCase {
  const char* what;
  std::string client;  // what the telnet client said of its terminal type
  std::string report;  // and its cursor report
  Charset want;
  std::string why;
};

class CallerCharsetTelnet : public ::testing::TestWithParam<TelnetCase> {};

// The cursor report decides whatever the name says; without one, a name the table knows.
TEST_P(CallerCharsetTelnet, TheReportDecidesThenTheName) {
  const TelnetCase& c = GetParam();
  const pc::TelnetFilter telnet = ClientSaying(c.client);
  CallerCharset charset;
  charset.Start(CharsetMode::kAuto, kStart);
  std::string read;
  charset.Input(c.report, kStart + 5, read);
  EXPECT_EQ(read, "");
  const pc::CharsetDecision d = charset.Settle(&telnet);
  EXPECT_STREQ(Name(d.charset), Name(c.want));
  EXPECT_EQ(d.why, c.why);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallerCharsetTelnet,
    ::testing::Values(
        TelnetCase{"bbs_terminal", Will() + Is("ANSI-BBS"), "", Charset::kCp437,
                   "terminal type ANSI-BBS"},
        TelnetCase{"xterm", Will() + Is("xterm-256color"), "", Charset::kUtf8,
                   "terminal type xterm-256color"},
        // PuTTY with its remote character set on CP437, or xterm in LANG=C: the report wins.
        TelnetCase{"xterm_not_decoding_utf8", Will() + Is("XTERM"), "\x1b[1;3R", Charset::kCp437,
                   "cursor column 3; terminal type XTERM"},
        // tmux with TERM=ansi.
        TelnetCase{"ansi_decoding_utf8", Will() + Is("ANSI"), "\x1b[1;2R", Charset::kUtf8,
                   "cursor column 2; terminal type ANSI"},
        TelnetCase{"syncterm_decoding_utf8", Will() + Is("SYNCTERM"), "\x1b[1;2R", Charset::kUtf8,
                   "cursor column 2; terminal type SYNCTERM"},
        TelnetCase{"unknown_name", Will() + Is("ALACRITTY"), "\x1b[1;2R", Charset::kUtf8,
                   "cursor column 2; terminal type ALACRITTY"},
        TelnetCase{"unknown_name_silent", Will() + Is("FOO"), "", Charset::kCp437,
                   "no answer to the cursor probe; terminal type FOO not known"},
        TelnetCase{"refused", Wont(), "\x1b[1;3R", Charset::kCp437,
                   "cursor column 3; terminal type refused"},
        TelnetCase{"never_named", Will(), "\x1b[9;2R", Charset::kUtf8,
                   "cursor column 2; no terminal type"},
        TelnetCase{"silent", "", "", Charset::kCp437,
                   "no answer to the cursor probe; no terminal type"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
