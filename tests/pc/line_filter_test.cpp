#include "pc/codec/line_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "pc/codec/caller_charset.h"
#include "pc/codec/charset_choice.h"
#include "pc/codec/telnet.h"

namespace {

using pc::CallerCharset;
using pc::CharsetMode;
using pc::LineFilter;
using pc::TelnetFilter;

constexpr uint64_t kStart = 1'000'000;

struct FilterCase {
  const char* name;
  std::unique_ptr<LineFilter> (*make)();
};

void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << c.name;
}

std::unique_ptr<LineFilter> Charset(CharsetMode mode) {
  auto charset = std::make_unique<CallerCharset>();
  charset->Start(mode, kStart);
  return charset;
}

const FilterCase kFilters[] = {
    {"telnet", [] { return std::unique_ptr<LineFilter>(std::make_unique<TelnetFilter>()); }},
    {"cp437", [] { return Charset(CharsetMode::kCp437); }},
    {"utf8", [] { return Charset(CharsetMode::kUtf8); }},
    {"auto", [] { return Charset(CharsetMode::kAuto); }},
};

class EveryFilter : public ::testing::TestWithParam<FilterCase> {};

// The line keeps room in its output for MostOutput of every filter it stacks: no byte may
// become more.
TEST_P(EveryFilter, NoByteBecomesMoreThanItsMostOutput) {
  auto filter = GetParam().make();
  size_t longest = 0;
  for (int b = 0; b < 256; ++b) {
    std::string out;
    filter->Output(static_cast<uint8_t>(b), out);
    EXPECT_FALSE(out.empty()) << "byte " << b;
    longest = std::max(longest, out.size());
  }
  EXPECT_LE(longest, filter->MostOutput());
}

// Printable ASCII passes up through every filter as it came, and goes down as it is.
TEST_P(EveryFilter, PlainTextPassesBothWaysUntouched) {
  auto filter = GetParam().make();
  const std::string text = "Hello, caller 42!";
  std::string up, replies;
  filter->Input(text, kStart + 1, up, replies);
  EXPECT_EQ(up, text);
  EXPECT_EQ(replies, "");
  std::string down;
  for (unsigned char c : text)
    filter->Output(c, down);
  EXPECT_EQ(down, text);
}

INSTANTIATE_TEST_SUITE_P(LineFilters, EveryFilter, ::testing::ValuesIn(kFilters),
                         [](const auto& info) { return std::string(info.param.name); });

// Through the interface each filter does what its own calls do: telnet answers a client's
// request (back towards the wire) and keeps the data; the character set holds the start of an
// answer until its time is up.
TEST(LineFilterInterface, TelnetAnswersThroughTheReplies) {
  std::unique_ptr<LineFilter> telnet = std::make_unique<TelnetFilter>();
  const std::string request = {'a', char(pc::telnet::kIac), char(pc::telnet::kDo),
                               char(pc::telnet::kOptLinemode), 'b'};
  std::string up, replies;
  telnet->Input(request, kStart, up, replies);
  EXPECT_EQ(up, "ab");
  EXPECT_EQ(replies, (std::string{char(pc::telnet::kIac), char(pc::telnet::kWont),
                                  char(pc::telnet::kOptLinemode)}));
}

TEST(LineFilterInterface, TheCharsetHoldsAnEscUntilItIsDue) {
  std::unique_ptr<LineFilter> charset = Charset(CharsetMode::kCp437);
  std::string up, replies;
  charset->Input("\x1b", kStart, up, replies);
  EXPECT_EQ(up, "");
  EXPECT_EQ(charset->Held(), 1u);
  const int due = charset->MsUntilDue(kStart);
  ASSERT_GT(due, 0);
  std::string given;
  charset->Due(kStart + static_cast<uint64_t>(due), given);
  EXPECT_EQ(given, "\x1b");
  EXPECT_EQ(charset->Held(), 0u);
  charset->Input("\x1b", kStart, up, replies);
  charset->DropHeld();
  EXPECT_EQ(charset->Held(), 0u);
  EXPECT_EQ(charset->MsUntilDue(kStart), -1);
}

}  // namespace
