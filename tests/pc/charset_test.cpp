/*
 * Drives CharsetFilter in both directions: Encode turns the CP437 bytes a program sends into what
 * the terminal needs, and Input turns the terminal's bytes into CP437. For each direction a table
 * of Case rows feeds a parameterised test, which runs the same bytes through two fresh filters,
 * split differently. The filter keeps state between calls, so a split must not change the result.
 * The plain tests after the tables look at that state directly: single bytes on a fresh filter, a
 * character held by Input, and a SetCharset call in the middle of a sequence.
 */
#include "pc/codec/charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/codec/cp437.h"
#include "pc/codec/utf8.h"
#include "tests/support/hex.h"

namespace {

using pc::Charset;
using pc::CharsetFilter;
using namespace std::string_literals;

// The bytes as they come, one write (or read) per piece.
struct Case {
  // Also the suffix of the test's name, so it must be unique within its table and hold only
  // letters, digits and underscores.
  const char* what;
  Charset charset;
  // A row with a NUL in it needs the s suffix on its literal, since a std::string made from a
  // plain literal ends at the first NUL.
  std::vector<std::string> pieces;
  std::string want;
};

std::string Joined(const std::vector<std::string>& pieces) {
  std::string all;
  for (const std::string& p : pieces)
    all += p;
  return all;
}

// Rows are bound to tests by the fixture's name, so this empty class keeps the encode rows from
// running through Input.
class CharsetEncode : public ::testing::TestWithParam<Case> {};

// What the caller gets is the same for the pieces as given, for all in one write and for one
// byte at a time.
TEST_P(CharsetEncode, SendsWhatTheTerminalNeeds) {
  const Case& c = GetParam();
  const std::string all = Joined(c.pieces);

  // One filter takes all the pieces, so an ESC[2J begun in one piece can be completed in a later
  // one.
  CharsetFilter pieces(c.charset);
  std::string out;
  for (const std::string& p : c.pieces)
    pieces.Encode(p, out);
  EXPECT_EQ(Hex(out), Hex(c.want)) << "in pieces";

  CharsetFilter bytes(c.charset);
  std::string byByte;
  for (unsigned char b : all)
    bytes.Encode(b, byByte);
  EXPECT_EQ(Hex(byByte), Hex(c.want)) << "byte by byte";
}

// ESC[2J gets ESC[H added behind it, even if the program sends its own home next. A new ESC
// restarts the match: in ESC [ ESC [ 2 J the second ESC begins the clear. Near misses such as
// ESC[22J and ESC[2K pass unchanged. In kUtf8 the high bytes become UTF-8, in kCp437 they stay as
// they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, CharsetEncode,
    ::testing::Values(
        Case{"ascii", Charset::kUtf8, {"Hello, caller"}, "Hello, caller"},
        Case{"controls_stay_controls",
             Charset::kUtf8,
             {"\r\n\a\b\t\x01\x1b[1;33m\x7f\0"s},
             "\r\n\a\b\t\x01\x1b[1;33m\x7f\0"s},
        Case{"blocks", Charset::kUtf8, {"\xDB\xDF\xDC\xFE"}, "█▀▄■"},
        Case{"accents", Charset::kUtf8, {"Caf\x82 \xA5o\xA4o"}, "Café Ñoño"},
        Case{"no_break_space", Charset::kUtf8, {"\xFF"}, "\xC2\xA0"},
        Case{"first_and_box", Charset::kUtf8, {"\x80\xC9\xCD\xBB"}, "Ç╔═╗"},
        Case{"clear", Charset::kUtf8, {"\x1b[2J"}, "\x1b[2J\x1b[H"},
        Case{"clear_in_text", Charset::kUtf8, {"a\x1b[2Jb"}, "a\x1b[2J\x1b[Hb"},
        Case{"clear_split_after_esc", Charset::kUtf8, {"\x1b", "[2J"}, "\x1b[2J\x1b[H"},
        Case{"clear_split_everywhere", Charset::kUtf8, {"\x1b", "[", "2", "J"}, "\x1b[2J\x1b[H"},
        Case{"clear_twice", Charset::kUtf8, {"\x1b[2J\x1b[", "2J"}, "\x1b[2J\x1b[H\x1b[2J\x1b[H"},
        Case{"clear_after_lone_esc", Charset::kUtf8, {"\x1b\x1b[2J"}, "\x1b\x1b[2J\x1b[H"},
        Case{"clear_after_broken_start", Charset::kUtf8, {"\x1b[\x1b[2J"}, "\x1b[\x1b[2J\x1b[H"},
        Case{"clear_then_home_already", Charset::kUtf8, {"\x1b[2J\x1b[H"}, "\x1b[2J\x1b[H\x1b[H"},
        Case{"not_a_clear",
             Charset::kUtf8,
             {"\x1b[22J\x1b[2K\x1b[J\x1b[2;1H[2J"},
             "\x1b[22J\x1b[2K\x1b[J\x1b[2;1H[2J"},
        // A VT-style terminal in CP437 (PuTTY, xterm) homes on no clear either.
        Case{"cp437_as_is_but_the_home",
             Charset::kCp437,
             {"\x1b[2J\xDB\xDF", "\xFF\x82"},
             "\x1b[2J\x1b[H\xDB\xDF\xFF\x82"},
        Case{"cp437_clear_split", Charset::kCp437, {"\x1b[", "2", "J"}, "\x1b[2J\x1b[H"},
        Case{"cp437_not_a_clear", Charset::kCp437, {"\x1b[2K\x1b[J"}, "\x1b[2K\x1b[J"}),
    [](const auto& info) { return std::string(info.param.what); });

// Every byte of 80h-FFh goes out as one well-formed UTF-8 character that reads back as that
// byte, and nothing else is changed.
TEST(CharsetEncodeTable, EveryHighByteReadsBack) {
  for (int b = 0; b < 0x100; ++b) {
    // A new filter for each byte, so that the 1Bh round leaves no started sequence behind for the
    // next.
    CharsetFilter f(Charset::kUtf8);
    std::string out;
    f.Encode(static_cast<uint8_t>(b), out);
    // This includes 1Bh: a lone ESC goes out at once and is not held back until the sequence is
    // known.
    if (b < 0x80) {
      EXPECT_EQ(out, std::string(1, static_cast<char>(b)));
      continue;
    }
    // These must be ASSERTs, because the lines below index and decode the output. For example 82h
    // gives C3 A9 and DBh gives E2 96 88.
    ASSERT_GE(out.size(), 2u) << b;
    ASSERT_LE(out.size(), 3u) << b;
    ASSERT_EQ(pc::utf8::SequenceLength(static_cast<uint8_t>(out[0])), out.size()) << b;
    // The lead byte and the position are passed along because UTF-8 narrows the range of the
    // second byte after some leads.
    for (size_t i = 1; i < out.size(); ++i)
      ASSERT_TRUE(
          pc::utf8::Continues(static_cast<uint8_t>(out[0]), i, static_cast<uint8_t>(out[i])))
          << b;
    // Reading back also proves that no two high bytes share a character, as one of the two would
    // then come back wrong.
    EXPECT_EQ(pc::UnicodeToCp437(pc::utf8::Decode(out)), b);
  }
}

class CharsetInput : public ::testing::TestWithParam<Case> {};

// The door gets the same bytes for the pieces as read, for all in one read and for one byte
// at a time.
TEST_P(CharsetInput, DoorGetsCp437) {
  const Case& c = GetParam();
  const std::string all = Joined(c.pieces);

  CharsetFilter pieces(c.charset);
  std::string out;
  for (const std::string& p : c.pieces)
    pieces.Input(p, out);
  // Input holds back an unfinished character. Without the flush, the row that ends in E2 96 would
  // give only "ok".
  pieces.Flush(out);
  EXPECT_EQ(Hex(out), Hex(c.want)) << "in pieces";
  EXPECT_FALSE(pieces.Pending());

  CharsetFilter bytes(c.charset);
  std::string byByte;
  // The view points at the loop variable, so the filter cannot rely on that memory once the call
  // has returned.
  for (char b : all)
    bytes.Input(std::string_view(&b, 1), byByte);
  bytes.Flush(byByte);
  EXPECT_EQ(Hex(byByte), Hex(c.want)) << "byte by byte";
}

// A complete character gives its CP437 byte, or nothing if it has none: "a€b" becomes "ab". Glyphs
// that CP437 draws for control codes are dropped too, or a typed ← would reach the door as 1Bh, an
// ESC. Bytes that are not valid UTF-8 pass unchanged. In C3 C3 A9 the first C3 cannot be continued
// by the second, so it comes out alone, and C3 A9 then gives 82h.
INSTANTIATE_TEST_SUITE_P(
    Cases, CharsetInput,
    ::testing::Values(
        Case{"ascii", Charset::kUtf8, {"abc"}, "abc"},
        Case{"controls_and_keys", Charset::kUtf8, {"\r\x1b[A\x08\x7f\0"s}, "\r\x1b[A\x08\x7f\0"s},
        Case{"two_byte", Charset::kUtf8, {"é"}, "\x82"},
        Case{"two_byte_split", Charset::kUtf8, {"\xC3", "\xA9"}, "\x82"},
        Case{"three_byte_split", Charset::kUtf8, {"\xE2", "\x96", "\x88"}, "\xDB"},
        Case{"three_byte_split_late", Charset::kUtf8, {"x\xE2\x96", "\x88y"}, "x\xDBy"},
        Case{"words", Charset::kUtf8, {"Caf", "é Ñ", "oño"}, "Caf\x82 \xA5o\xA4o"},
        Case{"no_break_space", Charset::kUtf8, {"\xC2\xA0"}, "\xFF"},
        Case{"euro_has_no_byte", Charset::kUtf8, {"a€b"}, "ab"},
        Case{"emoji_has_no_byte", Charset::kUtf8, {"a\xF0\x9F", "\x98\x80z"}, "az"},
        Case{"smiling_face_is_no_control", Charset::kUtf8, {"☺"}, ""},
        Case{"left_arrow_is_no_escape", Charset::kUtf8, {"←"}, ""},
        Case{"note_is_no_enter", Charset::kUtf8, {"♪"}, ""},
        Case{"house_is_no_delete", Charset::kUtf8, {"⌂"}, ""},
        Case{"cp437_terminal_accent", Charset::kUtf8, {"\x82"}, "\x82"},
        Case{"cp437_terminal_block", Charset::kUtf8, {"\xDB\xDB"}, "\xDB\xDB"},
        Case{"lead_then_ascii",
             Charset::kUtf8,
             {"\xC3", "a"},
             "\xC3"
             "a"},
        Case{"lead_then_lead", Charset::kUtf8, {"\xC3\xC3\xA9"}, "\xC3\x82"},
        Case{"lead_then_escape", Charset::kUtf8, {"\xE2\x96\x1b"}, "\xE2\x96\x1b"},
        Case{"overlong_two", Charset::kUtf8, {"\xC0\xAF"}, "\xC0\xAF"},
        Case{"overlong_three", Charset::kUtf8, {"\xE0\x80\xAF"}, "\xE0\x80\xAF"},
        Case{"overlong_four", Charset::kUtf8, {"\xF0\x8F\xBF\xBF"}, "\xF0\x8F\xBF\xBF"},
        Case{"surrogate", Charset::kUtf8, {"\xED\xA0\x80"}, "\xED\xA0\x80"},
        Case{"past_unicode", Charset::kUtf8, {"\xF4\x90\x80\x80"}, "\xF4\x90\x80\x80"},
        Case{"never_a_lead", Charset::kUtf8, {"\xF5\xFE\xFF"}, "\xF5\xFE\xFF"},
        Case{"unfinished_at_end", Charset::kUtf8, {"ok\xE2\x96"}, "ok\xE2\x96"},
        Case{"cp437_as_is", Charset::kCp437, {"\xC3", "\xA9☺"}, "\xC3\xA9☺"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(CharsetInputHeld, StartOfACharacterWaitsForItsRest) {
  CharsetFilter f(Charset::kUtf8);
  std::string out;
  f.Input("\xE2\x96", out);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(f.Pending());
  // E2 96 80 is now complete: U+2580, the upper half block, which is DFh.
  f.Input("\x80", out);
  EXPECT_EQ(Hex(out), Hex("\xDF"));
  EXPECT_FALSE(f.Pending());
}

// A switch to CP437 with a character half read: the held bytes come out as they are, ahead of
// what follows.
TEST(CharsetInputHeld, SwitchToCp437GivesHeldBytesAsTheyAre) {
  CharsetFilter f(Charset::kUtf8);
  std::string out;
  f.Input("\xC3", out);
  // SetCharset is given no output string, so the held C3 can come out with the next Input at the
  // earliest. Without the switch, C3 A9 would have become 82h.
  f.SetCharset(Charset::kCp437);
  f.Input("\xA9", out);
  EXPECT_EQ(Hex(out), Hex("\xC3\xA9"));
  EXPECT_FALSE(f.Pending());
}

// The ESC[2J watch runs in both character sets, so a switch in the middle of it still homes
// the cursor.
TEST(CharsetEncodeSwitch, ClearStartedInCp437EndsInUtf8) {
  CharsetFilter f(Charset::kCp437);
  std::string out;
  f.Encode("\x1b[2", out);
  f.SetCharset(Charset::kUtf8);
  // The J completes a match begun before the switch, so SetCharset must not reset its progress.
  // DBh, after the switch, goes out as UTF-8.
  f.Encode("J\xDB", out);
  EXPECT_EQ(out, "\x1b[2J\x1b[H█");
}

}  // namespace
