// The reading rules shared by the configuration file, the command line and the text drop files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/dos_files.h"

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
};

// Opens a file by DOS name for reading (or, with readWrite, for reading and writing, as some
// formats need); the result is the DOS error number, 0 when it opened.
int OpenTextFile(TextFile& text, std::string_view dosName, bool readWrite = false);

// The next line by the line rule. A read error after the file opened ends the program with a
// run-time error.
std::string ReadTextLine(TextFile& text);

// True when no further line holds anything.
bool TextAtEnd(TextFile& text);

// Upper-case rule: a-z become A-Z; every other byte, the code page 437 letters above 127 too,
// is unchanged.
std::string UpperText(std::string_view text);
