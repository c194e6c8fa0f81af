// The drop-file formats the door reads, one row each: the board type's code, the BBSTYPE words
// that choose it in the configuration file, the file it reads on a node, and its reader. The
// configuration step, the drop-file step and the log all read this one table.
//
// To add a format: write its reader in a file of its own (the helpers of drop_file.h do the
// opening and the line reading), declare it below, and give it a row; a new code gets its name
// in BbsTypeCode (kit/state/door_state.h). Its fuzz target is one line in fuzz/CMakeLists.txt,
// and the tests of the table try its reader on the file its row names.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvex {

struct DropFormat {
  uint8_t code;  // Door.BbsType
  // Its BBSTYPE words, upper case; the first is the one the log names it by, the rest are
  // older names. An empty word is none.
  std::array<std::string_view, 2> words;
  // The file's name, '#' standing for the node number; empty for a format that reads no file.
  std::string_view file;
  void (*read)();
};

// Every format, in the order of their codes.
std::span<const DropFormat> DropFormats();

// The format of a board type code, or nullptr for a code that has none (2, and anything above
// the last).
const DropFormat* FormatOfCode(uint8_t code);

// The format a BBSTYPE word chooses, in upper case; nullptr for a word that chooses none.
const DropFormat* FormatOfWord(std::string_view word);

// The format's file on the node: DORINFO12.DEF for DORINFO#.DEF on node 12.
std::string FormatFileOnNode(const DropFormat& format, uint8_t node);

// The BBSTYPE word of a board type code ("DOORSYS" for 11), for the log; "NONE" for a code no
// word gives.
std::string_view BoardTypeName(uint8_t code);

// --- The readers ----------------------------------------------------------------------------

void LocalLogon();     // asks the name at the local keyboard
void ReadDorinfo();    // DORINFOn.DEF
void ReadPcb12();      // PCBOARD.SYS, PCBoard 12 record
void ReadChainTxt();   // CHAIN.TXT
void ReadPcbSys();     // PCBOARD.SYS, PCBoard 14/15 record
void ReadInfoBbs();    // INFO.BBS
void ReadCallinfo();   // CALLINFO.BBS
void ReadDoorSys();    // DOOR.SYS
void ReadSfdoors();    // SFDOORS.DAT
void ReadJumper();     // JUMPER.DAT
void ReadTribbs();     // TRIBBS.SYS
void ReadDoor32Sys();  // DOOR32.SYS

}  // namespace korvex
