// How an automatic character set is chosen, once at start-up, from what the caller's terminal
// tells: its telnet TERMINAL-TYPE name where the line speaks telnet, otherwise where a test
// character leaves the cursor. Pure decisions; the line asks and collects the answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/charset.h"

namespace pc {

// What the sysop asked for the caller's line: the door's own CP437, UTF-8, or the choice made
// at start-up from what the terminal tells.
enum class CharsetMode : uint8_t { kCp437, kUtf8, kAuto };

// What a line settled on, and for the log why: empty for a character set the sysop named,
// otherwise what the terminal told ("terminal type XTERM", "cursor column 2", "no answer").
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

// A cursor position report (ESC [ row ; column R) found in the caller's bytes, and where it
// sits in them, so that it can be taken out and never read as keys.
struct CursorReport {
  int row = 0;
  int column = 0;
  size_t offset = 0;
  size_t length = 0;
};
// The first report in `bytes`; none when there is no complete one. An empty number counts
// as 1, as for any ANSI parameter.
std::optional<CursorReport> FindCursorReport(std::string_view bytes);
// Where an unfinished report starts at the end of `bytes` (ESC, ESC [, ESC [ 12 ; 4 ...), so
// that it can be held back for its rest; npos when the bytes do not end in one.
size_t UnfinishedCursorReport(std::string_view bytes);

}  // namespace pc
