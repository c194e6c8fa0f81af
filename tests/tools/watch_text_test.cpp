/*
 * Checks the cleaning of text that a door sends for messages and the table. Unlike the screen
 * filter, which drops what it refuses, this one puts a question mark in place of each refused
 * byte, so the length in bytes stays the same.
 */
#include "tools/watch_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrintableText, KeepsTextAndMarksEveryOtherByte) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  // The overlong row has sequences of 2, 2, 3 and 4 bytes and so expects 11 marks, not 4.
  const Case cases[] = {
      {"plain text", "JOHN SMITH reason=F10", "JOHN SMITH reason=F10"},
      {"letters and glyphs beyond ASCII", "\xc3\x85SA \xe2\x96\x88 \xf0\x9f\x98\x80",
       "\xc3\x85SA \xe2\x96\x88 \xf0\x9f\x98\x80"},
      {"a no-break space, the first character after the C1 controls", "\xc2\xa0", "\xc2\xa0"},
      {"C0 controls, line ends too", "a\x1b\x07\r\n\tz", "a?????z"},
      {"DEL", "a\x7fz", "a?z"},
      {"raw C1 controls", "a\x9b\x9d\x80\x9fz", "a????z"},
      {"C1 controls in UTF-8", "a\xc2\x9b\xc2\x80\xc2\x9fz", "a??????z"},
      {"overlong forms", "\xc0\xaf\xc1\xbf\xe0\x82\x9b\xf0\x80\x80\xaf", "???????????"},
      {"surrogates", "\xed\xa0\x80\xed\xbf\xbf", "??????"},
      {"past U+10FFFF", "\xf4\x90\x80\x80\xf5\x80\x80\x80", "????????"},
      {"a cut character at the end", "a\xe2\x96", "a??"},
      {"a lone continuation byte", "a\x88z", "a?z"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(watch::PrintableText(c.in), c.out) << c.what;
}

}  // namespace
