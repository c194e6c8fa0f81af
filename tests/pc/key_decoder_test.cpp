/*
 * Checks how KeyDecoder turns terminal bytes into PC keys, both plain codes and extended scan
 * codes. Tables go through RunTable, which hands each row to Decode and compares the keys as text.
 * Decode feeds a fresh decoder byte by byte, then settles what is still pending with Timeout.
 * Tests about the timer drive it themselves or leave that last step out, since it decides what an
 * ESC means.
 */
#include "pc/codec/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pc::KeyCode;

KeyCode K(uint8_t c) {
  return KeyCode{false, c};
}
// The flag keeps a scan code apart from a character of the same number: X(0x4B) and K('K') hold
// the same byte but are different keys.
KeyCode X(uint8_t scan) {
  return KeyCode{true, scan};
}

// Feeds the bytes in one go, then lets the escape timer run out, as a quiet terminal would.
std::vector<KeyCode> Decode(const std::string& bytes, bool timeoutAtEnd = true) {
  pc::KeyDecoder d;
  std::vector<KeyCode> out;
  for (unsigned char b : bytes)
    d.Feed(b, out);
  // Here a lone ESC becomes a key and an unfinished sequence disappears. Without this step only
  // the keys that Feed completed are returned.
  if (timeoutAtEnd && d.Pending()) d.Timeout(out);
  return out;
}

// Escape and then F1 come out as "1B 0+3B ", so a failed row shows its codes.
std::string Show(const std::vector<KeyCode>& keys) {
  std::string s;
  char buf[8];
  for (const KeyCode& k : keys) {
    snprintf(buf, sizeof buf, k.extended ? "0+%02X " : "%02X ", k.code);
    s += buf;
  }
  return s;
}

// The bytes are a std::string with its own length, so a row can carry a NUL.
struct Case {
  const char* name;
  std::string bytes;
  std::vector<KeyCode> keys;
};

void RunTable(const std::vector<Case>& cases) {
  for (const Case& c : cases)
    EXPECT_EQ(Show(Decode(c.bytes)), Show(c.keys)) << c.name;
}

TEST(KeyDecoder, FunctionKeysInEveryTerminalEncoding) {
  const char* xterm[] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",   "\x1b[15~",
                         "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~"};
  // The numbers have a gap, F5 being 15 and F6 17, so a key cannot be had by subtracting one base
  // from them.
  const char* vt220[] = {"\x1b[11~", "\x1b[12~", "\x1b[13~", "\x1b[14~", "\x1b[15~",
                         "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~"};
  // After ESC [ a second bracket would normally end a sequence; here one more letter follows and
  // must not come out as typed text.
  const char* linux[] = {"\x1b[[A",  "\x1b[[B",  "\x1b[[C",  "\x1b[[D",  "\x1b[[E",
                         "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~"};
  // rxvt sends the VT220 numbers; screen and tmux send what xterm sends.
  for (int i = 0; i < 10; ++i) {
    // The scan codes do run without a gap: F1 is 0x3B and F10, at i = 9, is 0x44.
    const std::vector<KeyCode> want{X(static_cast<uint8_t>(0x3B + i))};
    EXPECT_EQ(Decode(xterm[i]), want) << "xterm F" << i + 1;
    EXPECT_EQ(Decode(vt220[i]), want) << "vt220 F" << i + 1;
    EXPECT_EQ(Decode(linux[i]), want) << "linux F" << i + 1;
  }
}

TEST(KeyDecoder, FunctionKeysNeedNoTimeout) {
  // A whole sequence is a key at once; only a lone ESC waits for the timer.
  EXPECT_EQ(Decode("\x1bOP\x1b[21~\x1b[[E", false),
            (std::vector<KeyCode>{X(0x3B), X(0x44), X(0x3F)}));
}

TEST(KeyDecoder, OtherKeysAsTheirScanCodes) {
  RunTable({
      {"up", "\x1b[A", {X(pc::kScanUp)}},
      {"down", "\x1b[B", {X(pc::kScanDown)}},
      {"right", "\x1b[C", {X(pc::kScanRight)}},
      {"left", "\x1b[D", {X(pc::kScanLeft)}},
      {"up, application mode", "\x1bOA", {X(pc::kScanUp)}},
      {"left, application mode", "\x1bOD", {X(pc::kScanLeft)}},
      {"home xterm", "\x1b[H", {X(pc::kScanHome)}},
      {"end xterm", "\x1b[F", {X(pc::kScanEnd)}},
      {"home application", "\x1bOH", {X(pc::kScanHome)}},
      {"end application", "\x1bOF", {X(pc::kScanEnd)}},
      {"home vt220", "\x1b[1~", {X(pc::kScanHome)}},
      {"end vt220", "\x1b[4~", {X(pc::kScanEnd)}},
      {"home rxvt", "\x1b[7~", {X(pc::kScanHome)}},
      {"end rxvt", "\x1b[8~", {X(pc::kScanEnd)}},
      {"insert", "\x1b[2~", {X(pc::kScanInsert)}},
      {"delete", "\x1b[3~", {X(pc::kScanDelete)}},
      {"page up", "\x1b[5~", {X(pc::kScanPageUp)}},
      {"page down", "\x1b[6~", {X(pc::kScanPageDown)}},
      {"F11", "\x1b[23~", {X(pc::kScanF11)}},
      {"F12", "\x1b[24~", {X(pc::kScanF12)}},
      {"shift-tab", "\x1b[Z", {X(pc::kScanShiftTab)}},
  });
}

// The xterm modifier parameter is one more than a bit mask of shift 1, alt 2, ctrl 4 and meta 8.
// So 5 is ctrl, 9 is meta, and 7 is ctrl with alt, where alt wins.
TEST(KeyDecoder, ModifiedKeysAsThePcsModifiedScanCodes) {
  // F1 to F10 count up from 0x54 with shift, 0x5E with ctrl and 0x68 with alt: ctrl-F4 is 0x5E + 3
  // = 0x61. The rxvt rows carry the modifier in the final byte or in a different number instead.
  RunTable({
      {"xterm shift-F1", "\x1b[1;2P", {X(0x54)}},
      {"xterm ctrl-F4", "\x1b[1;5S", {X(0x61)}},
      {"xterm alt-F2", "\x1b[1;3Q", {X(0x69)}},
      {"xterm shift-F5", "\x1b[15;2~", {X(0x58)}},
      {"xterm ctrl-F10", "\x1b[21;5~", {X(0x67)}},
      {"xterm alt-F10", "\x1b[21;3~", {X(0x71)}},
      {"xterm meta-F10 counts as alt", "\x1b[21;9~", {X(0x71)}},
      {"xterm shift-F12", "\x1b[24;2~", {X(0x88)}},
      {"old xterm shift-F1", "\x1bO2P", {X(0x54)}},
      {"ctrl-up", "\x1b[1;5A", {X(0x8D)}},
      {"ctrl-left", "\x1b[1;5D", {X(0x73)}},
      {"ctrl-right", "\x1b[1;5C", {X(0x74)}},
      {"alt-down", "\x1b[1;3B", {X(0xA0)}},
      {"shift-up is up", "\x1b[1;2A", {X(pc::kScanUp)}},
      {"ctrl-alt prefers alt", "\x1b[1;7A", {X(0x98)}},
      {"ctrl-home", "\x1b[1;5H", {X(0x77)}},
      {"ctrl-end", "\x1b[1;5F", {X(0x75)}},
      {"ctrl-delete", "\x1b[3;5~", {X(0x93)}},
      {"ctrl-page down", "\x1b[6;5~", {X(0x76)}},
      {"rxvt shift-F3", "\x1b[25~", {X(0x56)}},
      {"rxvt shift-F10", "\x1b[34~", {X(0x5D)}},
      {"rxvt ctrl-F1", "\x1b[11^", {X(0x5E)}},
      {"rxvt ctrl-F12", "\x1b[24^", {X(0x8A)}},
      {"rxvt shift-up", "\x1b[a", {X(pc::kScanUp)}},
      {"rxvt ctrl-left", "\x1bOd", {X(0x73)}},
      {"rxvt shift-insert", "\x1b[2$", {X(pc::kScanInsert)}},
      {"rxvt ctrl-home", "\x1b[7^", {X(0x77)}},
  });
}

// An LF is swallowed only directly after a CR, so the decoder has to remember the CR, and the x in
// between must clear that memory.
TEST(KeyDecoder, EnterBackspaceAndPlainBytes) {
  RunTable({
      {"CR", "\r", {K(0x0D)}},
      {"LF", "\n", {K(0x0D)}},
      {"CR LF is one Enter", "\r\n", {K(0x0D)}},
      {"LF CR is two", "\n\r", {K(0x0D), K(0x0D)}},
      {"CR CR is two", "\r\r", {K(0x0D), K(0x0D)}},
      {"LF LF is two", "\n\n", {K(0x0D), K(0x0D)}},
      {"CR x LF", "\rx\n", {K(0x0D), K('x'), K(0x0D)}},
      {"backspace", "\x08", {K(0x08)}},
      {"delete as backspace", "\x7f", {K(0x08)}},
      {"text", "Ab 9~", {K('A'), K('b'), K(' '), K('9'), K('~')}},
      {"tab and ctrl keys", "\t\x01\x0e\x1a", {K(0x09), K(0x01), K(0x0E), K(0x1A)}},
      {"NUL is no key", std::string("a\0b", 3), {K('a'), K('b')}},
  });
}

TEST(KeyDecoder, LoneEscapeAfterTheTimer) {
  pc::KeyDecoder d;
  std::vector<KeyCode> out;
  d.Feed(0x1B, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.Pending());
  d.Timeout(out);
  EXPECT_EQ(out, std::vector<KeyCode>{K(0x1B)});
  EXPECT_FALSE(d.Pending());
}

// The byte after ESC settles it. In "escape twice" the second ESC releases the first and is then
// held itself until the timeout in Decode.
TEST(KeyDecoder, EscapeFollowedByOtherBytes) {
  RunTable({
      {"escape twice", "\x1b\x1b", {K(0x1B), K(0x1B)}},
      {"escape then a letter", "\x1bx", {K(0x1B), K('x')}},
      {"escape then enter", "\x1b\r", {K(0x1B), K(0x0D)}},
      {"escape then a sequence", "\x1b\x1bOP", {K(0x1B), X(0x3B)}},
  });
}

// No part of an unknown sequence may leak out as typed text, so the key after it shows where
// dropping stopped. A control byte that breaks a sequence off still counts: Enter is a key, and
// ESC starts afresh, giving F2.
TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
  RunTable({
      {"unknown final", "\x1b[99~x", {K('x')}},
      {"unknown letter", "\x1b[5Jz", {K('z')}},
      {"focus report", "\x1b[Iq", {K('q')}},
      {"unknown SS3", "\x1bOxq", {K('q')}},
      {"modifier too big", "\x1b[1;99Aq", {K('q')}},
      {"private CSI", "\x1b[?1;2cq", {K('q')}},
      {"unfinished at the timer", "\x1b[1;5", {}},
      {"unfinished ESC O", "\x1bO", {}},
      {"broken off by enter", "\x1b[1\r", {K(0x0D)}},
      {"broken off by escape", "\x1b[1\x1bOQ", {X(0x3C)}},
      {"runaway parameters", "\x1b[" + std::string(40, '1') + "~q", {K('q')}},
  });
}

TEST(KeyDecoder, Utf8ToCodePage437) {
  // A character without a CP437 byte gives no key. The note and the left arrow sit at 0x0D and
  // 0x1B in that code page, so passing them on would press Enter or Escape. C0 AF is a slash spelt
  // in too many bytes and is refused. In the malformed rows the z must survive, even where it is
  // the byte that cuts a character short.
  RunTable({
      {"e acute", "\xc3\xa9", {K(0x82)}},
      {"pound sign", "\xc2\xa3", {K(0x9C)}},
      {"full block", "\xe2\x96\x88", {K(0xDB)}},
      {"double horizontal", "\xe2\x95\x90", {K(0xCD)}},
      {"no such character", "\xe2\x82\xac", {}},
      {"emoji", "\xf0\x9f\x98\x80", {}},
      {"a note would be enter", "\xe2\x99\xaa", {}},
      {"a left arrow would be escape", "\xe2\x86\x90", {}},
      {"mixed", "z\xc3\xbcz", {K('z'), K(0x81), K('z')}},
      {"overlong", "\xc0\xafz", {K('z')}},
      {"overlong three bytes", "\xe0\x80\xafz", {K('z')}},
      {"surrogate", "\xed\xa0\x80z", {K('z')}},
      {"overlong four bytes", "\xf0\x8f\xbf\xbfz", {K('z')}},
      {"past U+10FFFF", "\xf4\x90\x80\x80z", {K('z')}},
      {"lead past F4", "\xf5\x80\x80\x80z", {K('z')}},
      {"broken, then a key sequence", "\xe2\x1b[A", {X(pc::kScanUp)}},
      {"stray continuation", "\x80z", {K('z')}},
      {"cut short", "\xc3z", {K('z')}},
      {"latin-1 byte", "\xe9t\xe9", {K('t')}},
      {"unfinished at the timer", "\xe2\x96", {}},
  });
}

TEST(KeyDecoder, EscapeThenAPauseThenLetters) {
  // Once the timer has settled the Escape, what follows is typed, not a sequence.
  pc::KeyDecoder d;
  std::vector<KeyCode> out;
  d.Feed(0x1B, out);
  // ESC O P without this call would be F1.
  d.Timeout(out);
  d.Feed('O', out);
  d.Feed('P', out);
  EXPECT_EQ(out, (std::vector<KeyCode>{K(0x1B), K('O'), K('P')}));
}

}  // namespace
