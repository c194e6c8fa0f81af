// The telnet filter over arbitrary client bytes. The first byte picks whether the terminal type
// is asked for and how the rest is cut into reads; the rest is what the client sends.
//
// Checked: the reads cut otherwise give the same data, answers, question state and name; the
// data never grows past the input; the name is short and printable; and a known name came only
// after it was asked for.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pc/codec/telnet.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "telnet filter: %s\n", what);
  std::abort();
}

struct Result {
  std::string data, replies, name;
  pc::TelnetFilter::TerminalTypeState state;
  bool operator==(const Result&) const = default;
};

Result Run(std::string_view bytes, bool ask, uint8_t seed) {
  pc::TelnetFilter t;
  t.Greeting();
  if (ask) t.AskTerminalType();
  Result r;
  uint32_t state = seed * 2654435761u + 1;
  while (!bytes.empty()) {
    size_t n = bytes.size();
    if (seed != 0) {
      state = state * 1103515245u + 12345u;
      n = std::min<size_t>(n, 1 + ((state >> 16) & 15));
    }
    t.Input(bytes.substr(0, n), r.data, r.replies);
    bytes.remove_prefix(n);
  }
  r.name = t.TerminalType();
  r.state = t.terminalTypeState();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool ask = (data[0] & 1) != 0;
  const uint8_t seed = static_cast<uint8_t>(data[0] | 2);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const Result whole = Run(bytes, ask, 0);
  if (!(Run(bytes, ask, seed) == whole)) Fail("reads cut otherwise gave otherwise");
  if (whole.data.size() > bytes.size()) Fail("data grew");
  if (whole.name.size() > pc::telnet::kMaxTerminalTypeName) Fail("name too long");
  for (char c : whole.name)
    if (c < 0x20 || c >= 0x7F) Fail("name has a byte that is not printable");
  using State = pc::TelnetFilter::TerminalTypeState;
  if (!ask && whole.state != State::kNotAsked) Fail("terminal type known without asking");
  if (whole.state != State::kKnown && !whole.name.empty()) Fail("a name without an answer");
  return 0;
}
