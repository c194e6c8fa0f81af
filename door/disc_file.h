// The current-disc file tavo.bbs. Only its first line is the disc title: every byte up to the
// first carriage return or Ctrl-Z, or to the end of the file. A line feed is part of the title.
//
// A sysop may write the file with a Linux editor: a first line that is entirely valid UTF-8 and
// holds a character beyond ASCII is the CP437 text it stands for (each character the code page
// lacks a '?'); any other first line is CP437 already, as setdisc writes it.
#pragma once

#include <cstdint>
#include <string>

#include "pc/machine/dos_files.h"

constexpr const char* kDiscFileName = "tavo.bbs";

struct DiscFile {
  pc::DosFile file;
  // The first line, once the first byte of it was asked for.
  bool read = false;
  std::string title;
  size_t at = 0;
};

// Opens tavo.bbs in the current directory for reading; ends the program with a run-time error
// (the DOS error number as exit code) when it cannot.
void OpenDiscFile(DiscFile& disc);

// The next byte of the title, or false at the end of the first line. The first call reads the
// whole line; nothing past it is read. A read error ends the program with a run-time error.
bool NextTitleByte(DiscFile& disc, uint8_t& byte);
