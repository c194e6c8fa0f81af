// The current-disc file tavo.bbs. Only its first line is the disc title: every byte up to the
// first carriage return or Ctrl-Z, or to the end of the file. A line feed is part of the title.
#pragma once

#include <cstdint>
#include <string>

#include "pc/dos_files.h"

constexpr const char* kDiscFileName = "tavo.bbs";

struct DiscFile {
  pc::DosFile file;
};

// Opens tavo.bbs in the current directory for reading; ends the program with a run-time error
// (the DOS error number as exit code) when it cannot.
void OpenDiscFile(DiscFile& disc);

// The next byte of the title, or false at the end of the first line. Nothing past the line is
// read. A read error ends the program with a run-time error.
bool NextTitleByte(DiscFile& disc, uint8_t& byte);
