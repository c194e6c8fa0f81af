#include "pc/codec/key_decoder.h"

#include <array>
#include <cstring>
#include <string_view>

#include "pc/codec/utf8.h"

namespace pc {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kDel = 0x7F;

// Longest escape sequence we keep; anything longer is noise and is dropped.
constexpr size_t kLongestSequence = 16;
// Dropped inputs kept until the trace takes them; more are forgotten.
constexpr size_t kDroppedKept = 8;

// The keys a terminal sends sequences for, before modifiers are applied.
enum class Key : uint8_t {
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kInsert,
  kDelete,
  kPageUp,
  kPageDown,
  kShiftTab,
};
constexpr size_t kKeyCount = static_cast<size_t>(Key::kShiftTab) + 1;

enum Modifier : uint8_t { kPlain = 0, kShift = 1, kAlt = 2, kCtrl = 4 };

// The PC's scan codes for each key: plain, with Shift, with Ctrl, with Alt. Shift leaves the
// cursor keys as they are on the PC, so their Shift column repeats the plain one. Looked up by
// the key's place in Key, which the asserts below hold the table to.
struct ScanRow {
  Key key;
  uint8_t plain, shift, ctrl, alt;
};
constexpr ScanRow kScanRows[] = {
    {Key::kF1, kScanF1, 0x54, 0x5E, 0x68},
    {Key::kF2, kScanF2, 0x55, 0x5F, 0x69},
    {Key::kF3, kScanF3, 0x56, 0x60, 0x6A},
    {Key::kF4, kScanF4, 0x57, 0x61, 0x6B},
    {Key::kF5, kScanF5, 0x58, 0x62, 0x6C},
    {Key::kF6, kScanF6, 0x59, 0x63, 0x6D},
    {Key::kF7, kScanF7, 0x5A, 0x64, 0x6E},
    {Key::kF8, kScanF8, 0x5B, 0x65, 0x6F},
    {Key::kF9, kScanF9, 0x5C, 0x66, 0x70},
    {Key::kF10, kScanF10, 0x5D, 0x67, 0x71},
    {Key::kF11, kScanF11, 0x87, 0x89, 0x8B},
    {Key::kF12, kScanF12, 0x88, 0x8A, 0x8C},
    {Key::kUp, kScanUp, kScanUp, 0x8D, 0x98},
    {Key::kDown, kScanDown, kScanDown, 0x91, 0xA0},
    {Key::kLeft, kScanLeft, kScanLeft, 0x73, 0x9B},
    {Key::kRight, kScanRight, kScanRight, 0x74, 0x9D},
    {Key::kHome, kScanHome, kScanHome, 0x77, 0x97},
    {Key::kEnd, kScanEnd, kScanEnd, 0x75, 0x9F},
    {Key::kInsert, kScanInsert, kScanInsert, 0x92, 0xA2},
    {Key::kDelete, kScanDelete, kScanDelete, 0x93, 0xA3},
    {Key::kPageUp, kScanPageUp, kScanPageUp, 0x84, 0x99},
    {Key::kPageDown, kScanPageDown, kScanPageDown, 0x76, 0xA1},
    {Key::kShiftTab, kScanShiftTab, kScanShiftTab, kScanShiftTab, kScanShiftTab},
};

constexpr bool RowsInKeyOrder() {
  for (size_t i = 0; i < std::size(kScanRows); ++i)
    if (kScanRows[i].key != static_cast<Key>(i)) return false;
  return true;
}
static_assert(std::size(kScanRows) == kKeyCount, "one scan row for every key");
static_assert(RowsInKeyOrder(), "scan rows in the order of Key");

struct Sequence {
  std::string_view bytes;
  Key key;
  uint8_t modifiers;
};

// Every sequence the terminals we know send for these keys, without the xterm-style modifier
// parameter (";2" and friends), which is taken off and applied separately.
constexpr Sequence kSequences[] = {
    // xterm, screen and tmux: F1-F4 as SS3, the rest as VT220 numbers.
    {"\x1bOP", Key::kF1, kPlain},
    {"\x1bOQ", Key::kF2, kPlain},
    {"\x1bOR", Key::kF3, kPlain},
    {"\x1bOS", Key::kF4, kPlain},
    // VT220 and rxvt F1-F5.
    {"\x1b[11~", Key::kF1, kPlain},
    {"\x1b[12~", Key::kF2, kPlain},
    {"\x1b[13~", Key::kF3, kPlain},
    {"\x1b[14~", Key::kF4, kPlain},
    {"\x1b[15~", Key::kF5, kPlain},
    {"\x1b[17~", Key::kF6, kPlain},
    {"\x1b[18~", Key::kF7, kPlain},
    {"\x1b[19~", Key::kF8, kPlain},
    {"\x1b[20~", Key::kF9, kPlain},
    {"\x1b[21~", Key::kF10, kPlain},
    {"\x1b[23~", Key::kF11, kPlain},
    {"\x1b[24~", Key::kF12, kPlain},
    // The Linux console's F1-F5.
    {"\x1b[[A", Key::kF1, kPlain},
    {"\x1b[[B", Key::kF2, kPlain},
    {"\x1b[[C", Key::kF3, kPlain},
    {"\x1b[[D", Key::kF4, kPlain},
    {"\x1b[[E", Key::kF5, kPlain},
    // rxvt's shifted F3-F10 (its Shift-F1 and Shift-F2 are the same bytes as F11 and F12).
    {"\x1b[25~", Key::kF3, kShift},
    {"\x1b[26~", Key::kF4, kShift},
    {"\x1b[28~", Key::kF5, kShift},
    {"\x1b[29~", Key::kF6, kShift},
    {"\x1b[31~", Key::kF7, kShift},
    {"\x1b[32~", Key::kF8, kShift},
    {"\x1b[33~", Key::kF9, kShift},
    {"\x1b[34~", Key::kF10, kShift},
    // rxvt's Ctrl-F1..F12.
    {"\x1b[11^", Key::kF1, kCtrl},
    {"\x1b[12^", Key::kF2, kCtrl},
    {"\x1b[13^", Key::kF3, kCtrl},
    {"\x1b[14^", Key::kF4, kCtrl},
    {"\x1b[15^", Key::kF5, kCtrl},
    {"\x1b[17^", Key::kF6, kCtrl},
    {"\x1b[18^", Key::kF7, kCtrl},
    {"\x1b[19^", Key::kF8, kCtrl},
    {"\x1b[20^", Key::kF9, kCtrl},
    {"\x1b[21^", Key::kF10, kCtrl},
    {"\x1b[23^", Key::kF11, kCtrl},
    {"\x1b[24^", Key::kF12, kCtrl},
    // Cursor keys, normal and application mode.
    {"\x1b[A", Key::kUp, kPlain},
    {"\x1b[B", Key::kDown, kPlain},
    {"\x1b[C", Key::kRight, kPlain},
    {"\x1b[D", Key::kLeft, kPlain},
    {"\x1bOA", Key::kUp, kPlain},
    {"\x1bOB", Key::kDown, kPlain},
    {"\x1bOC", Key::kRight, kPlain},
    {"\x1bOD", Key::kLeft, kPlain},
    // rxvt's shifted and controlled cursor keys.
    {"\x1b[a", Key::kUp, kShift},
    {"\x1b[b", Key::kDown, kShift},
    {"\x1b[c", Key::kRight, kShift},
    {"\x1b[d", Key::kLeft, kShift},
    {"\x1bOa", Key::kUp, kCtrl},
    {"\x1bOb", Key::kDown, kCtrl},
    {"\x1bOc", Key::kRight, kCtrl},
    {"\x1bOd", Key::kLeft, kCtrl},
    // Home and End: xterm, its application mode, VT220 (screen, tmux, Linux) and rxvt.
    {"\x1b[H", Key::kHome, kPlain},
    {"\x1b[F", Key::kEnd, kPlain},
    {"\x1bOH", Key::kHome, kPlain},
    {"\x1bOF", Key::kEnd, kPlain},
    {"\x1b[1~", Key::kHome, kPlain},
    {"\x1b[4~", Key::kEnd, kPlain},
    {"\x1b[7~", Key::kHome, kPlain},
    {"\x1b[8~", Key::kEnd, kPlain},
    {"\x1b[7^", Key::kHome, kCtrl},
    {"\x1b[8^", Key::kEnd, kCtrl},
    // The editing block.
    {"\x1b[2~", Key::kInsert, kPlain},
    {"\x1b[3~", Key::kDelete, kPlain},
    {"\x1b[5~", Key::kPageUp, kPlain},
    {"\x1b[6~", Key::kPageDown, kPlain},
    {"\x1b[2^", Key::kInsert, kCtrl},
    {"\x1b[3^", Key::kDelete, kCtrl},
    {"\x1b[5^", Key::kPageUp, kCtrl},
    {"\x1b[6^", Key::kPageDown, kCtrl},
    {"\x1b[2$", Key::kInsert, kShift},
    {"\x1b[3$", Key::kDelete, kShift},
    {"\x1b[5$", Key::kPageUp, kShift},
    {"\x1b[6$", Key::kPageDown, kShift},
    {"\x1b[7$", Key::kHome, kShift},
    {"\x1b[8$", Key::kEnd, kShift},
    {"\x1b[Z", Key::kShiftTab, kPlain},
};

const Sequence* FindSequence(std::string_view bytes) {
  for (const Sequence& s : kSequences)
    if (s.bytes == bytes) return &s;
  return nullptr;
}

uint8_t ScanCodeFor(Key key, uint8_t modifiers) {
  const ScanRow& row = kScanRows[static_cast<int>(key)];
  if (modifiers & kAlt) return row.alt;
  if (modifiers & kCtrl) return row.ctrl;
  if (modifiers & kShift) return row.shift;
  return row.plain;
}

// xterm's modifier parameter: 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8). Meta counts as Alt, the
// only modifier of that kind a PC has.
uint8_t ModifiersFromParameter(int parameter) {
  const int bits = parameter - 1;
  uint8_t m = 0;
  if (bits & 1) m |= kShift;
  if (bits & (2 | 8)) m |= kAlt;
  if (bits & 4) m |= kCtrl;
  return m;
}

bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int Number(std::string_view digits) {
  int n = 0;
  for (char c : digits) {
    n = n * 10 + (c - '0');
    if (n > 1000) return 1000;
  }
  return n;
}

// A whole sequence to the key it means, with any xterm modifier parameter applied: ESC [ 1 ; m X,
// ESC [ n ; m ~, and the older ESC O m X. False for a sequence we do not know.
bool LookUp(std::string_view seq, Key& key, uint8_t& modifiers) {
  if (const Sequence* s = FindSequence(seq)) {
    key = s->key;
    modifiers = s->modifiers;
    return true;
  }
  if (seq.size() < 4) return false;
  const std::string_view intro = seq.substr(0, 2);
  const char final = seq.back();
  const std::string_view params = seq.substr(2, seq.size() - 3);
  std::string_view first, modifier;
  const size_t semicolon = params.find(';');
  if (semicolon == std::string_view::npos) {
    if (intro != "\x1bO") return false;
    first = "1";
    modifier = params;
  } else {
    first = params.substr(0, semicolon);
    modifier = params.substr(semicolon + 1);
  }
  if (first.empty()) first = "1";
  if (!IsDigits(first) || !IsDigits(modifier)) return false;
  const int m = Number(modifier);
  if (m < 1 || m > 16) return false;

  std::string base;
  const Sequence* found = nullptr;
  if (final == '~') {
    base = std::string("\x1b[") + std::string(first) + "~";
    found = FindSequence(base);
  } else if (first == "1") {
    base = std::string("\x1b[") + final;
    found = FindSequence(base);
    if (found == nullptr) found = FindSequence(std::string("\x1bO") + final);
  }
  if (found == nullptr) return false;
  key = found->key;
  modifiers = found->modifiers | ModifiersFromParameter(m);
  return true;
}

void Plain(uint8_t code, std::vector<KeyCode>& out) {
  out.push_back(KeyCode{false, code});
}

}  // namespace

void KeyDecoder::Feed(uint8_t byte, std::vector<KeyCode>& out) {
  if (pending_.empty()) {
    const bool afterCr = afterCr_;
    afterCr_ = false;
    if (byte == kEsc) {
      pending_ += static_cast<char>(byte);
    } else if (byte >= 0x80) {
      if (utf8::SequenceLength(byte) != 0) pending_ += static_cast<char>(byte);
    } else if (byte == kCr) {
      Plain(kCr, out);
      afterCr_ = true;
    } else if (byte == kLf) {
      // Terminals and pipes end lines with CR, LF or both; each is one Enter.
      if (!afterCr) Plain(kCr, out);
    } else if (byte == kDel) {
      Plain(kBackspace, out);
    } else if (byte != 0) {
      // A NUL byte would read as the first half of an extended key, so it is no key at all.
      Plain(byte, out);
    }
    return;
  }

  if (static_cast<uint8_t>(pending_[0]) != kEsc) {
    // Inside a UTF-8 character. A byte that cannot come next (which also rules out overlong
    // forms, surrogates and code points past U+10FFFF) ends it, and is read afresh.
    const auto lead = static_cast<uint8_t>(pending_[0]);
    if (!utf8::Continues(lead, pending_.size(), byte)) {
      pending_.clear();
      Feed(byte, out);
      return;
    }
    pending_ += static_cast<char>(byte);
    if (pending_.size() < utf8::SequenceLength(lead)) return;
    const uint32_t cp = utf8::Decode(pending_);
    const std::string character = pending_;
    pending_.clear();
    // A character the code page draws with a control byte's glyph (a note, a left arrow) would
    // act as Enter or Escape if it were typed; it is dropped like any other without a byte.
    const int b = UnicodeToCp437(cp);
    if (b >= 0x20)
      Plain(static_cast<uint8_t>(b), out);
    else
      Dropped(character);
    return;
  }

  if (pending_.size() == 1) {
    if (byte == '[' || byte == 'O') {
      pending_ += static_cast<char>(byte);
      return;
    }
    // ESC and then anything else: the Escape key, then that byte as itself.
    pending_.clear();
    Plain(kEsc, out);
    Feed(byte, out);
    return;
  }

  // Inside ESC [ or ESC O. A control byte or a non-ASCII byte breaks the sequence off: what was
  // held is dropped and the byte counts on its own.
  if (byte < 0x20 || byte >= 0x7F) {
    pending_.clear();
    Feed(byte, out);
    return;
  }
  // A runaway sequence stops growing but is still read to its end, so that none of it is typed.
  const bool overlong = pending_.size() >= kLongestSequence;
  if (!overlong) pending_ += static_cast<char>(byte);
  const bool csi = pending_[1] == '[';
  bool complete = false;
  if (csi && pending_.size() == 3 && byte == '[') {
    complete = false;  // the Linux console's ESC [ [ letter
  } else if (csi && pending_.size() == 4 && pending_[2] == '[') {
    complete = true;
  } else if (byte >= 0x40) {
    complete = true;
  } else if (byte == '$' && csi &&
             IsDigits(std::string_view(pending_).substr(2, pending_.size() - 3))) {
    complete = true;  // rxvt ends its shifted keys with a dollar sign
  }
  if (!complete) return;
  Key key;
  uint8_t modifiers;
  // A sequence we do not know is dropped whole rather than typed as stray characters.
  if (!overlong && LookUp(pending_, key, modifiers))
    out.push_back(KeyCode{true, ScanCodeFor(key, modifiers)});
  else
    Dropped(pending_);
  pending_.clear();
}

std::vector<std::string> KeyDecoder::TakeDropped() {
  std::vector<std::string> out;
  out.swap(dropped_);
  return out;
}

void KeyDecoder::Dropped(std::string_view bytes) {
  if (dropped_.size() < kDroppedKept) dropped_.emplace_back(bytes);
}

void KeyDecoder::Timeout(std::vector<KeyCode>& out) {
  Settle(out);
}

void KeyDecoder::Settle(std::vector<KeyCode>& out) {
  // Only a lone ESC means something on its own; half a sequence or half a character does not.
  if (pending_.size() == 1 && static_cast<uint8_t>(pending_[0]) == kEsc) Plain(kEsc, out);
  pending_.clear();
}

}  // namespace pc
