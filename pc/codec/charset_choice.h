// How an automatic character set is chosen, once at start-up, from what the caller's terminal
// tells: where a test character leaves the cursor, and without that answer its telnet
// TERMINAL-TYPE name where the line speaks telnet. Pure decisions; the line asks and collects
// the answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/codec/charset.h"

namespace pc {

// What the sysop asked for the caller's line: the door's own CP437, UTF-8, or the choice made
// at start-up from what the terminal tells.
enum class CharsetMode : uint8_t { kCp437, kUtf8, kAuto };

// What a line settled on, and for the log why: empty for a character set the sysop named,
// otherwise what the terminal told ("cursor column 3; terminal type XTERM", "terminal type
// ANSI", "no answer to the cursor probe").
struct CharsetDecision {
  Charset charset = Charset::kCp437;
  std::string why;
};

// True for a TERMINAL-TYPE name the table below knows, either way.
bool KnownTerminalType(std::string_view name);

// The character set for a TERMINAL-TYPE name, whatever its letter case. BBS terminal programs
// (ANSI, ANSI-BBS, SYNCTERM, PCANSI, NETRUNNER) draw CP437; the terminals of today's systems
// (XTERM..., SCREEN..., TMUX..., VT100, VT220, LINUX, PUTTY) speak UTF-8. A name we do not
// know gets CP437, the door's own.
Charset CharsetForTerminalType(std::string_view name);

// The cursor probe, sent where no escape sequence is open: back to column 1, the letter a with
// diaeresis in UTF-8 (C3h A4h), a cursor position request, and the line erased again. A UTF-8
// terminal draws one letter and reports column 2; a CP437 terminal draws two glyphs (the
// letter's CP437 byte is 84h, one byte) and reports column 3. The letter is chosen so that
// neither byte is a C1 control an 8-bit terminal might swallow (80h-9Fh), and so that no
// terminal draws it double wide.
inline constexpr std::string_view kCursorProbe = "\r\xC3\xA4\x1b[6n\r\x1b[K";

// The character set for the column (1-based) the terminal reported after kCursorProbe: UTF-8
// for column 2, CP437 for anything else, a CP437 terminal's column 3 included.
Charset CharsetForCursorColumn(int column);

}  // namespace pc
