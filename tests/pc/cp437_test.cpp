#include "pc/codec/cp437.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/hex.h"

namespace {

using namespace std::string_literals;

TEST(FileTextToCp437, Utf8FilesBecomeCp437AndCp437FilesStayAsTheyAre) {
  struct Case {
    const char* what;
    std::string text;
    std::string want;
  } cases[] = {
      {"cafe", "Café", "Caf\x82"},
      {"nono", "Ñoño", "\xA5o\xA4o"},
      {"config_lines", "BBSNAME Café Ñoño BBS\r\nSYSOPFIRST José\r\n",
       "BBSNAME Caf\x82 \xA5o\xA4o BBS\r\nSYSOPFIRST Jos\x82\r\n"},
      {"box_and_blocks", "╔═╗█▀▄", "\xC9\xCD\xBB\xDB\xDF\xDC"},
      {"no_break_space",
       "a\xC2\xA0"
       "b",
       "a\xFF"
       "b"},
      {"ascii", "BBSNAME Plain BBS\r\n", "BBSNAME Plain BBS\r\n"},
      {"empty", "", ""},
      {"cp437_text", "Caf\x82 \xA5o\xA4o", "Caf\x82 \xA5o\xA4o"},
      {"cp437_frame", "\xC9\xCD\xCD\xBB\r\n\xBA  \xBA", "\xC9\xCD\xCD\xBB\r\n\xBA  \xBA"},
      // One CP437 byte spoils the whole file: the UTF-8 in it is taken as CP437 too.
      {"mixed", "Café Caf\x82", "Café Caf\x82"},
      // The rule cannot tell CP437 that happens to be valid UTF-8 (a box corner and a "not"
      // sign here) from UTF-8; such pairs are rare in a board's name.
      {"cp437_that_reads_as_utf8", "\xC3\xA9", "\x82"},
      {"overlong_slash", "a\xC0\xAF", "a\xC0\xAF"},
      {"overlong_three", "é\xE0\x80\xA9", "é\xE0\x80\xA9"},
      {"overlong_four", "é\xF0\x80\x80\xA9", "é\xF0\x80\x80\xA9"},
      {"surrogate", "é\xED\xA0\x80", "é\xED\xA0\x80"},
      {"past_unicode", "é\xF4\x90\x80\x80", "é\xF4\x90\x80\x80"},
      {"cut_at_end", "é\xC3", "é\xC3"},
      {"lone_continuation", "é\xA9", "é\xA9"},
      {"missing_characters", "5 € 😀 ✓", "5 ? ? ?"},
      {"control_glyphs_stay_visible", "☺ ◙ ♪ ← ⌂", "? ? ? ? ?"},
      {"byte_order_mark",
       "\xEF\xBB\xBF"
       "BBSNAME X\r\n",
       "BBSNAME X\r\n"},
      {"byte_order_mark_and_accent",
       "\xEF\xBB\xBF"
       "Café",
       "Caf\x82"},
      {"byte_order_mark_inside",
       "a\xEF\xBB\xBF"
       "b",
       "a?b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Hex(pc::FileTextToCp437(c.text)), Hex(c.want)) << c.what;
}

}  // namespace
