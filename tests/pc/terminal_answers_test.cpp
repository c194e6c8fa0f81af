#include "pc/codec/terminal_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/hex.h"

namespace {

using pc::TerminalAnswers;

constexpr uint64_t kStart = 1'000'000;

struct Case {
  const char* what;
  std::string bytes;  // what the caller sent, at once
  std::string keys;   // what the door reads of it, once any hold has passed
  int reports;        // cursor reports cut out
  int firstColumn;
  int attributes;  // device attributes answers cut out
};

class TerminalAnswersCut : public ::testing::TestWithParam<Case> {};

// Whole, and byte by byte 10 ms apart: the same keys, the same answers.
TEST_P(TerminalAnswersCut, TakesOutTheAnswersAndNothingElse) {
  const Case& c = GetParam();
  TerminalAnswers whole;
  std::string keys;
  whole.Input(c.bytes, kStart, keys);
  whole.Due(kStart + TerminalAnswers::kHoldMs, keys);
  EXPECT_EQ(Hex(keys), Hex(c.keys));
  EXPECT_EQ(whole.reports(), c.reports);
  EXPECT_EQ(whole.firstColumn(), c.firstColumn);
  EXPECT_EQ(whole.attributeAnswers(), c.attributes);
  EXPECT_EQ(whole.MsUntilDue(kStart + TerminalAnswers::kHoldMs), -1);

  TerminalAnswers bytes;
  std::string byByte;
  uint64_t now = kStart;
  for (char b : c.bytes) {
    bytes.Input(std::string(1, b), now, byByte);
    now += 10;
  }
  bytes.Due(now + TerminalAnswers::kHoldMs, byByte);
  EXPECT_EQ(Hex(byByte), Hex(c.keys)) << "byte by byte";
  EXPECT_EQ(bytes.firstColumn(), c.firstColumn);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalAnswersCut,
    ::testing::Values(Case{"report", "\x1b[5;2R", "", 1, 2, 0},
                      Case{"after_a_rip_answer", "RIPSCRIP\x1b[24;3R", "RIPSCRIP", 1, 3, 0},
                      Case{"before_a_key", "\x1b[1;80Rx", "x", 1, 80, 0},
                      Case{"keys_around_it", "a\x1b[5;2Rb", "ab", 1, 2, 0},
                      Case{"empty_row", "\x1b[;2R", "", 1, 2, 0},
                      Case{"empty_both", "\x1b[;R", "", 1, 1, 0},
                      Case{"two_reports", "\x1b[1;2R\x1b[1;3R", "", 2, 2, 0},
                      Case{"after_an_arrow_key", "\x1b[A\x1b[7;3R", "\x1b[A", 1, 3, 0},
                      Case{"after_a_broken_start", "\x1b[1\x1b[2;2R", "\x1b[1", 1, 2, 0},
                      Case{"five_digits", "\x1b[12345;12345R", "", 1, 12345, 0},
                      Case{"six_digits", "\x1b[123456;2R", "\x1b[123456;2R", 0, 0, 0},
                      Case{"device_attributes", "\x1b[?62;22c", "", 0, 0, 1},
                      Case{"attributes_then_report", "\x1b[?1;2c\x1b[3;3Rq", "q", 1, 3, 1},
                      Case{"attributes_without_numbers", "\x1b[?c", "", 0, 0, 1},
                      Case{"unfinished_report", "\x1b[5;2", "\x1b[5;2", 0, 0, 0},
                      Case{"no_column", "\x1b[5R", "\x1b[5R", 0, 0, 0},
                      Case{"second_semicolon", "\x1b[1;2;3R", "\x1b[1;2;3R", 0, 0, 0},
                      Case{"modified_key", "\x1b[1;5A", "\x1b[1;5A", 0, 0, 0},
                      Case{"status_report", "\x1b[0n", "\x1b[0n", 0, 0, 0},
                      Case{"secondary_attributes", "\x1b[>0;95;0c", "\x1b[>0;95;0c", 0, 0, 0},
                      Case{"no_bracket", "\x1bO5;2R", "\x1bO5;2R", 0, 0, 0},
                      Case{"escape_key", "\x1b", "\x1b", 0, 0, 0},
                      Case{"escape_twice", "\x1b\x1b[1;2R", "\x1b", 1, 2, 0},
                      Case{"plain", "5;2R", "5;2R", 0, 0, 0},
                      Case{"high_bytes", "\x1b\xC3\xA4", "\x1b\xC3\xA4", 0, 0, 0},
                      Case{"nothing", "", "", 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.what); });

// An attributes answer longer than any terminal sends is no answer: held only up to the bound.
TEST(TerminalAnswers, AnEndlessAnswerIsGivenOutAtTheBound) {
  TerminalAnswers a;
  std::string keys;
  const std::string endless = "\x1b[?" + std::string(200, '1') + "c";
  a.Input(endless, kStart, keys);
  EXPECT_EQ(keys, endless);
  EXPECT_EQ(a.attributeAnswers(), 0);
  EXPECT_EQ(a.Held(), 0u);
}

// The caller's ESC is held at most kHoldMs after it came, however slowly a report's start
// trickles in after it.
TEST(TerminalAnswers, AnEscapeIsHeldAtMostTheHoldTime) {
  TerminalAnswers a;
  std::string keys;
  a.Input("\x1b", kStart, keys);
  EXPECT_EQ(keys, "");
  EXPECT_EQ(a.MsUntilDue(kStart), static_cast<int>(TerminalAnswers::kHoldMs));
  a.Input("[1", kStart + 60, keys);
  EXPECT_EQ(a.MsUntilDue(kStart + 60), static_cast<int>(TerminalAnswers::kHoldMs) - 60);
  a.Due(kStart + TerminalAnswers::kHoldMs - 1, keys);
  EXPECT_EQ(keys, "");
  a.Due(kStart + TerminalAnswers::kHoldMs, keys);
  EXPECT_EQ(keys, "\x1b[1");
  // What comes after is the caller's too: the start of the report was given out.
  a.Input(";2R", kStart + TerminalAnswers::kHoldMs + 5, keys);
  EXPECT_EQ(keys, "\x1b[1;2R");
  EXPECT_EQ(a.reports(), 0);
}

TEST(TerminalAnswers, DropForgetsWhatIsHeld) {
  TerminalAnswers a;
  std::string keys;
  a.Input("\x1b[2", kStart, keys);
  a.Drop();
  EXPECT_EQ(a.MsUntilDue(kStart), -1);
  a.Input(";3R", kStart, keys);
  EXPECT_EQ(keys, ";3R");
}

}  // namespace
