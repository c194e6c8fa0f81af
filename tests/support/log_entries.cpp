/*
 * Splits log text at line feeds and parses each line with one regular expression into node,
 * process id and event text.
 */
#include "tests/support/log_entries.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

const std::regex kLine(
    R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d node (\d+) pid (\d+) (.*))");

}  // namespace

std::vector<LogEntry> ReadLogEntries(const std::string& text) {
  std::vector<LogEntry> entries;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    EXPECT_NE(end, std::string::npos) << "a line without its end: " << text.substr(at);
    if (end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, kLine)) << "not a whole line: " << line;
    // EXPECT_TRUE records a failure but does not return, so the match is tested again before its
    // groups are read; a malformed line yields no entry.
    if (std::regex_match(line, m, kLine))
      entries.push_back(LogEntry{std::stoi(m[1]), std::stol(m[2]), m[3]});
    at = end + 1;
  }
  return entries;
}

std::vector<std::string> LogTexts(const std::string& text) {
  std::vector<std::string> texts;
  for (const LogEntry& e : ReadLogEntries(text))
    texts.push_back(e.text);
  return texts;
}
