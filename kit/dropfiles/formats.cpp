#include "kit/dropfiles/formats.h"

#include "kit/state/door_state.h"

namespace korvex {

namespace {

// The file names are the ones each reader opens, in the letter case it writes them (the DOS
// names are found in any case; the log shows the file as it is found).
constexpr DropFormat kFormats[] = {
    {kBbsLocal, {"LOCAL"}, "", LocalLogon},
    {kBbsQuick, {"QUICK"}, "DORINFO#.DEF", ReadDorinfo},
    {kBbsPcb12, {"PCB12"}, "PCBOARD.SYS", ReadPcb12},
    {kBbsWwiv, {"WWIV"}, "chain.txt", ReadChainTxt},
    {kBbsPcb15, {"PCB15"}, "PCBoard.Sys", ReadPcbSys},
    {kBbsRbbs, {"RBBS"}, "DORINFO#.DEF", ReadDorinfo},
    {kBbsPhoenix, {"PHOENIX"}, "info.bbs", ReadInfoBbs},
    {kBbsCallinfo, {"CALLINFO"}, "callinfo.bbs", ReadCallinfo},
    {kBbsPcb14, {"PCB14"}, "PCBoard.Sys", ReadPcbSys},
    {kBbsDoorSys, {"DOORSYS", "WC30"}, "DOOR.SYS", ReadDoorSys},
    {kBbsSpitfire, {"SPITFIRE"}, "SFDOORS.DAT", ReadSfdoors},
    {kBbs2am, {"2AM"}, "JUMPER.DAT", ReadJumper},
    {kBbsTribbs, {"TRIBBS"}, "TRIBBS.SYS", ReadTribbs},
    {kBbsDoor32, {"DOOR32"}, "DOOR32.SYS", ReadDoor32Sys},
};

}  // namespace

std::span<const DropFormat> DropFormats() {
  return kFormats;
}

const DropFormat* FormatOfCode(uint8_t code) {
  for (const DropFormat& f : kFormats)
    if (f.code == code) return &f;
  return nullptr;
}

const DropFormat* FormatOfWord(std::string_view word) {
  if (word.empty()) return nullptr;
  for (const DropFormat& f : kFormats)
    for (std::string_view w : f.words)
      if (w == word) return &f;
  return nullptr;
}

std::string FormatFileOnNode(const DropFormat& format, uint8_t node) {
  std::string name(format.file);
  const size_t mark = name.find('#');
  if (mark != std::string::npos) name.replace(mark, 1, std::to_string(node));
  return name;
}

std::string_view BoardTypeName(uint8_t code) {
  const DropFormat* format = FormatOfCode(code);
  return format == nullptr ? "NONE" : format->words[0];
}

}  // namespace korvex
