#include <gtest/gtest.h>

#include "kit/core/output.h"

using namespace korvex;

namespace {

struct ForegroundCase {
  uint8_t to, from, back;
  const char* params;
};

TEST(ColourSequence, ForegroundPrefixCarriesOnlyWhatChanges) {
  const ForegroundCase cases[] =
      {
          {14, 2, 0, "1;33"},     // bold added
          {10, 14, 1, "32"},      // bold stays on
          {6, 10, 1, "0;33;44"},  // bold off: reset, background put back
          {2, 14, 1, "0;32;44"},    {8, 7, 0, "1;30"},
          {20, 8, 0, "0;5;31"},  // reset with a black background adds nothing
          {28, 20, 0, "1;31"},   // blinking to blinking bright: bold only
          {3, 28, 0, "0;36"},       {17, 3, 2, "5;34"},  // blink added, no reset, no background
          {25, 9, 4, "5;34"},       {9, 25, 4, "0;1;34;41"},
          {16, 30, 7, "0;5;30;47"}, {31, 31, 0, "37"},
      };
  for (const ForegroundCase& c : cases)
    EXPECT_EQ(ForegroundParameters(c.to, c.from, c.back), c.params)
        << int(c.from) << " -> " << int(c.to) << " on " << int(c.back);
}

struct ColorsCase {
  uint8_t to, from, back;
  const char* params;
};

TEST(ColourSequence, BothColoursInOneSequence) {
  const ColorsCase cases[] = {
      {4, 12, 0, "0;31"},                           // reset with black: no background code
      {4, 12, 5, "0;31;45"}, {9, 2, 0, "1;34;40"},  // no reset: the background is always sent
      {2, 7, 0, "32;40"},    {15, 3, 6, "1;37;43"},
      {23, 15, 0, "0;5;37"}, {0, 7, 6, "30;43"},  // black on brown: the chat header,
  };
  for (const ColorsCase& c : cases)
    EXPECT_EQ(ColorsParameters(c.to, c.from, c.back), c.params)
        << int(c.from) << " -> " << int(c.to) << " on " << int(c.back);
}

}  // namespace
