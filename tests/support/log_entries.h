// The door's log as a test reads it: every line checked whole (local time with milliseconds and
// offset, node, process id), then its event text.
#pragma once

#include <string>
#include <vector>

struct LogEntry {
  int node;
  long pid;
  std::string text;
};

// The log's lines; a line that is not whole fails the test that reads it.
std::vector<LogEntry> ReadLogEntries(const std::string& text);
// Only the event texts.
std::vector<std::string> LogTexts(const std::string& text);
