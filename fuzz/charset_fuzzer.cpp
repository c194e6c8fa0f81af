// The caller's character-set filter over arbitrary bytes, both ways. The first byte picks how
// the rest is cut into writes and reads; the rest is the CP437 stream the door sends, and also
// what a caller might type.
//
// Checked: the pieces change nothing; in UTF-8 every character sent is well formed and reads
// back as the byte it came from, with ESC[H after each ESC[2J and nothing else added; what the
// caller typed keeps every ASCII byte in its place, and reading back what was sent gives the
// door's bytes again. CP437 passes untouched both ways, but for the same ESC[H after ESC[2J.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pc/codec/charset.h"
#include "pc/codec/cp437.h"
#include "pc/codec/utf8.h"
#include "pieces.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "charset filter: %s\n", what);
  std::abort();
}

std::string Encoded(pc::Charset charset, const std::vector<std::string_view>& pieces) {
  pc::CharsetFilter f(charset);
  std::string out;
  for (std::string_view p : pieces) {
    const size_t before = out.size();
    f.Encode(p, out);
    if (out.size() - before > p.size() * pc::CharsetFilter::kMaxEncodedPerByte)
      Fail("one byte became more than kMaxEncodedPerByte");
  }
  return out;
}

std::string Typed(pc::Charset charset, const std::vector<std::string_view>& pieces) {
  pc::CharsetFilter f(charset);
  std::string out;
  for (std::string_view p : pieces)
    f.Input(p, out);
  f.Flush(out);
  if (f.Pending()) Fail("bytes still held after Flush");
  return out;
}

std::string Ascii(std::string_view bytes) {
  std::string out;
  for (char c : bytes)
    if (static_cast<uint8_t>(c) < 0x80) out += c;
  return out;
}

// Reads what a UTF-8 caller was sent back into CP437, taking out the ESC[H that must follow
// each ESC[2J.
std::string ReadBack(std::string_view sent) {
  std::string back;
  size_t i = 0;
  while (i < sent.size()) {
    const uint8_t lead = static_cast<uint8_t>(sent[i]);
    const size_t length = pc::utf8::SequenceLength(lead);
    if (length == 0 || i + length > sent.size()) Fail("sent a byte that is not UTF-8");
    for (size_t k = 1; k < length; ++k)
      if (!pc::utf8::Continues(lead, k, static_cast<uint8_t>(sent[i + k])))
        Fail("sent a broken UTF-8 sequence");
    const uint32_t cp = pc::utf8::Decode(sent.substr(i, length));
    i += length;
    if (length == 1) {
      back += static_cast<char>(cp);
    } else {
      const int b = pc::UnicodeToCp437(cp);
      if (b < 0x80) Fail("sent a character that is no byte of 80h-FFh");
      back += static_cast<char>(b);
    }
    if (back.size() >= 4 && back.compare(back.size() - 4, 4, "\x1b[2J") == 0) {
      if (sent.substr(i, 3) != "\x1b[H") Fail("ESC[2J without ESC[H after it");
      i += 3;
    }
  }
  return back;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<std::string_view> pieces = Pieces(bytes, data[0], 8);
  const std::vector<std::string_view> whole{bytes};

  // The door's bytes with the ESC[H each ESC[2J gains, in either character set.
  std::string homed;
  for (char c : bytes) {
    homed += c;
    if (homed.size() >= 4 && homed.compare(homed.size() - 4, 4, "\x1b[2J") == 0) homed += "\x1b[H";
  }
  if (Encoded(pc::Charset::kCp437, pieces) != homed) Fail("CP437 changed on the way out");
  if (Typed(pc::Charset::kCp437, pieces) != bytes) Fail("CP437 changed on the way in");

  const std::string sent = Encoded(pc::Charset::kUtf8, whole);
  if (Encoded(pc::Charset::kUtf8, pieces) != sent) Fail("writes cut differently sent otherwise");
  if (ReadBack(sent) != bytes) Fail("what was sent does not read back as the door's bytes");

  const std::string typed = Typed(pc::Charset::kUtf8, whole);
  if (Typed(pc::Charset::kUtf8, pieces) != typed) Fail("reads cut differently gave otherwise");
  if (typed.size() > bytes.size()) Fail("input grew");
  if (Ascii(typed) != Ascii(bytes)) Fail("input lost, gained or moved an ASCII byte");

  // The filter's own output, typed back at it, is the door's bytes with the added ESC[H.
  const std::vector<std::string_view> sentPieces = Pieces(sent, data[0], 8);
  if (Typed(pc::Charset::kUtf8, sentPieces) != homed) Fail("sent text did not read back");
  return 0;
}
