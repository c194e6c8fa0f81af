// The pieces of one configuration line and which lines are ignored.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace korvex {

struct TextFile;

constexpr size_t kConfigPieceCapacity = 80;

struct ConfigLine {
  std::string Keyword;   // first word, upper case
  std::string Value1;    // second word, upper case; empty if none
  std::string Value2;    // third word, upper case; empty if none
  std::string RestText;  // after the first word and its spaces; trailing spaces removed
};

// A line is ignored when it is empty, when its first or second character is ";", or when it
// holds only spaces.
bool IsIgnoredConfigLine(std::string_view line);

// Cuts a line into its pieces after its leading spaces. Words are separated by spaces (20h)
// only: a tab is part of a word. Each piece keeps at most 80 characters.
ConfigLine SplitConfigLine(std::string_view line);

// Reads `text` to its end and gives each line that is not ignored, cut into its pieces, to
// `apply` with its line number in the file (from 1, every line counted). A UTF-8 byte-order
// mark in front of the first line (an editor on Windows or Linux may put one there) is no part
// of its keyword.
void ForEachConfigLine(TextFile& text,
                       const std::function<void(const ConfigLine&, int number)>& apply);

}  // namespace korvex
