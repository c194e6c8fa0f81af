/*
 * Turns the bytes of a text file into lines, and strings into numbers and name parts. PeekByte and
 * NextByte supply the bytes, from the open file at first and from memory once ReadAsCp437Text has
 * run, so ReadTextLine and TextAtEnd need not know which. They share the ended flag, which stays
 * set until the file is opened again or converted. The parsing functions keep no state.
 */
#include "kit/reading/reading_rules.h"

#include "pc/codec/cp437.h"
#include "pc/machine/dos.h"

namespace korvex {

int OpenTextFile(TextFile& text, std::string_view dosName, bool readWrite) {
  text.ended = false;
  text.held = false;
  text.text.clear();
  text.at = 0;
  return text.file.Open(dosName, readWrite ? pc::FileMode::kReadWrite : pc::FileMode::kRead);
}

namespace {

constexpr uint8_t kCtrlZ = 0x1A;

[[noreturn]] void ReadFailed(TextFile& text, int error) {
  pc::RunError(error, "cannot read " + text.file.HostPath());
}

// The next byte without taking it, or false at the end of the file.
bool PeekByte(TextFile& text, uint8_t& byte) {
  if (text.held) {
    if (text.at >= text.text.size()) return false;
    byte = static_cast<uint8_t>(text.text[text.at]);
    return true;
  }
  int error = pc::kDosOk;
  // False has two meanings here, told apart by error: still kDosOk is the end of the file.
  if (text.file.PeekByte(byte, error)) return true;
  if (error != pc::kDosOk) ReadFailed(text, error);
  return false;
}

// One byte, or false at the end of the file; a read error ends the program.
bool NextByte(TextFile& text, uint8_t& byte) {
  // A file that never opened reads as an empty one.
  if (text.ended || (!text.held && !text.file.IsOpen())) return false;
  if (text.held) {
    if (!PeekByte(text, byte)) {
      text.ended = true;
      return false;
    }
    ++text.at;
  } else {
    int error = pc::kDosOk;
    if (!text.file.ReadByte(byte, error)) {
      if (error != pc::kDosOk) ReadFailed(text, error);
      text.ended = true;
      return false;
    }
  }
  if (byte == kCtrlZ) {
    text.ended = true;
    return false;
  }
  return true;
}

}  // namespace

void ReadAsCp437Text(TextFile& text) {
  std::string raw;
  uint8_t byte = 0;
  // held must still be false on a first call, so that these bytes come from the file.
  while (NextByte(text, byte))
    raw += static_cast<char>(byte);
  // A Ctrl-Z ends the text: what follows it is never read, and none of it is held.
  text.text = pc::FileTextToCp437(raw);
  text.at = 0;
  text.held = true;
  // The loop above ran until NextByte set this; left set, the held text would read as finished.
  text.ended = false;
}

std::string ReadTextLine(TextFile& text) {
  std::string line;
  uint8_t byte = 0;
  while (NextByte(text, byte)) {
    if (byte == '\n') break;
    if (byte == '\r') {
      uint8_t next = 0;
      // Peeked first, so that a lone CR does not swallow the next line's first byte.
      if (PeekByte(text, next) && next == '\n') NextByte(text, next);
      break;
    }
    // Bytes past the limit are still consumed, or the next call would return them as a line.
    if (line.size() < kLineCapacity) line += static_cast<char>(byte);
  }
  return line;
}

bool TextAtEnd(TextFile& text) {
  if (text.ended || (!text.held && !text.file.IsOpen())) return true;
  uint8_t next = 0;
  if (!PeekByte(text, next)) {
    text.ended = true;
    return true;
  }
  if (next == kCtrlZ) text.ended = true;
  return text.ended;
}

char UpperChar(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = UpperChar(c);
  return out;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int32_t ParseHex(std::string_view digits, bool negative) {
  if (digits.empty()) return 0;
  uint32_t value = 0;
  for (char c : digits) {
    const int d = HexDigit(c);
    // Tested before the shift, which would push out a top digit; leading zeros may therefore
    // exceed eight digits.
    if (d < 0 || value > 0x0FFFFFFFu) return 0;
    value = (value << 4) | static_cast<uint32_t>(d);
  }
  return static_cast<int32_t>(negative ? 0u - value : value);
}

int32_t ParseDecimal(std::string_view digits, bool negative) {
  if (digits.empty()) return 0;
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    // Stopping here keeps the int64_t from overflowing. The limit is one above the largest int32_t
    // so that "-2147483648" passes; the check after negation refuses the positive one.
    if (value > 2147483648LL) return 0;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return 0;
  return static_cast<int32_t>(value);
}

// Without nulIsSpace a NUL is kept as part of the name.
NameParts Split(std::string_view text, bool upperCase, bool nulIsSpace) {
  NameParts parts;
  bool firstDone = false;
  for (char c : text) {
    if (c == ' ' || (nulIsSpace && c == '\0')) {
      firstDone = true;
      continue;
    }
    (firstDone ? parts.last : parts.first) += upperCase ? UpperChar(c) : c;
  }
  return parts;
}

}  // namespace

int32_t ParseNumber(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && text[at] == ' ')
    ++at;
  bool negative = false;
  // One sign only: in "--5" the second "-" is no digit and gives 0. "-$10" gives -16.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  if (at < text.size() && text[at] == '$') return ParseHex(text.substr(at + 1), negative);
  return ParseDecimal(text.substr(at), negative);
}

NameParts SplitName(std::string_view text, bool upperCase) {
  return Split(text, upperCase, false);
}

NameParts SplitPaddedName(std::string_view text) {
  return Split(text, false, true);
}

}  // namespace korvex
