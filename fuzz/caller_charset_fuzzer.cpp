// The caller's bytes through an automatic character set that is still listening for the
// terminal's answers. The first byte picks how the rest is cut into reads; the rest is what a
// caller's terminal might send while the door starts.
//
// Checked: the reads cut otherwise give the same bytes; every complete cursor report and device
// attributes answer is taken out and everything else reaches the door unchanged, in its order
// (against a plain reading of the two forms); nothing is held once the hold has passed; and
// with the choice made for UTF-8 by a telnet name, the reads cut otherwise still give the same
// bytes, never more than came.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pc/codec/caller_charset.h"
#include "pc/codec/charset_choice.h"
#include "pc/codec/telnet.h"
#include "pieces.h"

namespace {

using namespace std::string_view_literals;

constexpr uint64_t kStart = 1'000'000;

void Fail(const char* what) {
  std::fprintf(stderr, "caller charset: %s\n", what);
  std::abort();
}

// What the door reads, all reads at one moment, then everything held given out.
std::string Read(const std::vector<std::string_view>& pieces, const pc::TelnetFilter* telnet) {
  pc::CallerCharset c;
  c.Start(pc::CharsetMode::kAuto, kStart);
  if (telnet != nullptr && c.Settle(telnet).charset != pc::Charset::kUtf8)
    Fail("a known UTF-8 name did not choose UTF-8");
  std::string out;
  for (std::string_view p : pieces) {
    const size_t before = out.size();
    c.Input(p, kStart, out);
    if (out.size() - before > p.size() + c.MostHeld()) Fail("gave out more than it could hold");
  }
  c.Due(kStart + pc::CallerCharset::kQuietMs, out);
  if (c.MsUntilDue(kStart + pc::CallerCharset::kQuietMs) != -1) Fail("still holds bytes");
  static_assert(pc::CallerCharset::kHoldMs <= pc::CallerCharset::kQuietMs);
  return out;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The length of the answer that starts at `at` (an ESC), or 0: ESC [ digits ; digits R with
// numbers of at most five digits, or ESC [ ? digits and semicolons c, no longer than a hold.
size_t AnswerAt(std::string_view b, size_t at) {
  size_t i = at + 1;
  if (i >= b.size() || b[i] != '[') return 0;
  ++i;
  if (i < b.size() && b[i] == '?') {
    for (++i; i < b.size() && (IsDigit(b[i]) || b[i] == ';'); ++i) {
    }
    const size_t length = i + 1 - at;
    return i < b.size() && b[i] == 'c' && length <= pc::TerminalAnswers::kMostHeld + 1 ? length : 0;
  }
  for (int number = 0; number < 2; ++number) {
    const size_t start = i;
    while (i < b.size() && IsDigit(b[i]))
      ++i;
    if (i - start > 5) return 0;
    if (i >= b.size() || b[i] != (number == 0 ? ';' : 'R')) return 0;
    ++i;
  }
  return i - at;
}

std::string WithoutAnswers(std::string_view b) {
  std::string out;
  for (size_t i = 0; i < b.size();) {
    const size_t length = b[i] == '\x1b' ? AnswerAt(b, i) : 0;
    if (length > 0) {
      i += length;
    } else {
      out += b[i++];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<std::string_view> pieces = Pieces(bytes, data[0], 16);

  const std::string whole = Read({bytes}, nullptr);
  if (whole != WithoutAnswers(bytes)) Fail("took out other than the answers");
  if (Read(pieces, nullptr) != whole) Fail("reads cut differently gave otherwise");

  pc::TelnetFilter telnet;
  telnet.Greeting();
  telnet.AskTerminalType();
  std::string ignored, replies;
  telnet.Input("\xFF\xFB\x18\xFF\xFA\x18\x00XTERM\xFF\xF0"sv, ignored, replies);
  const std::string utf8 = Read({bytes}, &telnet);
  if (utf8.size() > bytes.size()) Fail("UTF-8 input grew");
  if (Read(pieces, &telnet) != utf8) Fail("UTF-8 reads cut differently gave otherwise");
  return 0;
}
