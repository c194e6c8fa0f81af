/*
 * Hands whole configuration texts to ForEachConfigLine and compares what reaches the callback,
 * flattened to strings, with an expected list. A line wrongly skipped, kept or numbered therefore
 * shows up as a differing list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/config/config_line.h"
#include "kit/reading/reading_rules.h"

using namespace korvex;

namespace {

// The number, keyword and rest of each line the loop gives, as "2:KEYWORD=rest".
std::vector<std::string> LinesOf(const std::string& contents) {
  TextFile text;
  text.held = true;
  text.text = contents;
  std::vector<std::string> got;
  ForEachConfigLine(text, [&](const ConfigLine& line, int number) {
    got.push_back(std::to_string(number) + ":" + line.Keyword + "=" + line.RestText);
  });
  return got;
}

TEST(ConfigLines, EachLineThatCountsInTurn) {
  struct Case {
    const char* name;
    std::string contents;
    std::vector<std::string> lines;
  };
  // Some literals are split after \xBF or \x1A because a hex escape takes in every hex digit that
  // follows, and the B of the next word is one. In "ignored lines still count" four lines are
  // passed over, so C 3 is number 5.
  const Case cases[] = {
      {"plain lines",
       "BBSName The Kettle\r\nstatus off\r\n",
       {"1:BBSNAME=The Kettle", "2:STATUS=off"}},
      {"byte-order mark before the first line",
       "\xEF\xBB\xBF"
       "BBSNAME Kettle\nSTATUS ON\n",
       {"1:BBSNAME=Kettle", "2:STATUS=ON"}},
      {"a mark on a later line is part of its keyword",
       "A 1\n\xEF\xBB\xBF"
       "B 2\n",
       {"1:A=1",
        "2:\xEF\xBB\xBF"
        "B=2"}},
      {"a mark before an ignored first line", "\xEF\xBB\xBF; a comment\nB 2\n", {"2:B=2"}},
      {"ignored lines still count", "; note\n\n   \n ;indented note\nC 3", {"5:C=3"}},
      {"nothing after the mark", "\xEF\xBB\xBF", {}},
      {"a Ctrl-Z ends the text",
       "A 1\n\x1A"
       "B 2\n",
       {"1:A=1"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LinesOf(c.contents), c.lines) << c.name;
}

}  // namespace
