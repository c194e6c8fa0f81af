// The reading rules shared by the configuration file, the command line and the text drop files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine/dos_files.h"

namespace korvex {

constexpr size_t kLineCapacity = 255;

// A text file read line by line.
//
// Line rule: a line ends at a carriage return, at CR LF (one line end) or at a line feed alone
// (BBSes on Linux and the sysop's Linux editor write LF alone). A Ctrl-Z ends the file. A line
// keeps its first 255 bytes; the rest of a longer line is dropped. Reading past the end is no
// error: every further line is empty. No trimming.
struct TextFile {
  pc::DosFile file;
  bool ended = false;  // Ctrl-Z or the physical end was reached
  // After ReadAsCp437Text: the rest of the file, held as text and read from here.
  bool held = false;
  std::string text;
  size_t at = 0;
};

// Opens a file by DOS name for reading (or, with readWrite, for reading and writing, as some
// formats need); the result is the DOS error number, 0 when it opened.
int OpenTextFile(TextFile& text, std::string_view dosName, bool readWrite = false);

// Reads the rest of the file (up to a Ctrl-Z) at once, for a file a sysop may have written with
// a Linux editor: a UTF-8 text becomes the CP437 text it stands for (pc::FileTextToCp437), and
// the lines are then read from that, by the same rule. A read error ends the program with a
// run-time error.
void ReadAsCp437Text(TextFile& text);

// The next line by the line rule. A read error after the file opened ends the program with a
// run-time error.
std::string ReadTextLine(TextFile& text);

// True when no further line holds anything.
bool TextAtEnd(TextFile& text);

// Upper-case rule: a-z become A-Z; every other byte, the code page 437 letters above 127 too,
// is unchanged.
char UpperChar(char c);
std::string UpperText(std::string_view text);

// Number rule: leading spaces are skipped, then an optional "+" or "-", then decimal digits or
// "$" and hexadecimal digits (either case). The whole rest of the text must be consumed; a
// trailing space, any other character, no digits at all or a decimal value outside the signed
// 32-bit range give 0. A hexadecimal value keeps its 32 bits as they are ($FFFFFFFF is -1);
// more than 32 bits give 0. Narrower fields keep the low bits of the result.
int32_t ParseNumber(std::string_view text);

// The two parts of a name.
struct NameParts {
  std::string first;
  std::string last;
};

// Name split: everything before the first space is the first part, everything after it the
// last part. Spaces are dropped wherever they are, so "ANN MARIE SMITH" gives "ANN" and
// "MARIESMITH", and a leading space gives an empty first part. With upperCase each character
// goes through the upper-case rule as it is placed.
NameParts SplitName(std::string_view text, bool upperCase = false);

// The same split for the fixed-width name fields of binary records and of INFO.BBS, where a NUL
// byte is padding and counts as a space.
NameParts SplitPaddedName(std::string_view text);

}  // namespace korvex
