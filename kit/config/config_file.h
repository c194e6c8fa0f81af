// The configuration step: the board-wide settings from the sysop's configuration file (the
// door passes "tavo.cfg"; "korvex.ctl" is the fall-back), after the command line.
//
// The file holds one setting per line: a keyword, then its value. Keywords and word values are
// matched without regard to letter case; names keep the case the sysop wrote. Unknown keywords
// are ignored without a message. A later line overrides an earlier one. A UTF-8 byte-order mark
// in front of the first line is skipped. Beyond the DOS keywords, LOGFILE names the log
// (kit/log/door_log.h) and CHARSET the caller's character set: CP437 (the default), UTF8 or
// AUTO; the environment's KORVEX_CHARSET overrides it for one run. RIPPROBE QUICK or FULL (the
// default) chooses the RIP probe, KORVEX_RIPPROBE for one run.
//
// A file written by a Linux editor in UTF-8 (entirely valid UTF-8, with a character beyond
// ASCII) is read as the CP437 text it stands for, each character the code page lacks a '?';
// any other file is CP437 already.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/codec/charset_choice.h"

namespace korvex {

// Sets the configuration's defaults, applies the command line, reads the file and then the /L
// switch. A missing file or a bad BBSTYPE, STATUS, WATCH or CHARSET word ends the program
// through ConfigError; for a bad word the message names the keyword, the value as written and
// the line ("Invalid parameter: CHARSET \"UTF-9\" on line 3 of tavo.cfg").
void ReadConfiguration(std::string_view name);

// The fatal stop of the configuration step: two beeps, "ERROR: " and the message, two beeps,
// two seconds, exit code 0.
[[noreturn]] void ConfigError(std::string_view message);

// The caller's character set a CHARSET word names, in any letter case: CP437 (IBM437, CP-437,
// 437), UTF8 (UTF-8) or AUTO; none for any other.
std::optional<pc::CharsetMode> CharsetOfWord(std::string_view word);

// The name tried first: the given name (at most 79 characters) split into directory (at most 67
// characters), stem (8) and extension (4, dot included), joined again with the suffix between
// stem and extension: tavo.cfg with the suffix 2 is tavo2.cfg.
std::string ConfigFileName(std::string_view name, std::string_view suffix);

}  // namespace korvex
