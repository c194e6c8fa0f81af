/*
 * Runs the reader that fits Door.BbsType and gives the readers their shared steps: building the
 * file name, reading the lines, storing the user's name. ReadDropFile is the entry. The reader
 * fills Door first, and only then are the values brought to one form for every format: upper-case
 * names, a node other than 0, minutes no higher than MaxTime. DropFileOfBoard names the board's
 * file without reading it.
 */
#include "kit/dropfiles/drop_file.h"

#include "kit/console/console.h"
#include "kit/reading/fatal_stop.h"
#include "kit/state/door_state.h"
#include "pc/dos_files.h"

void DropFileError(std::string_view message) {
  FatalStop(message);
}

// A configured DropFileGiven replaces both path and fixed name. Otherwise the two are joined as
// they stand, so DropFilePath must already end in its separator.
std::string DropFileName(std::string_view fixedName) {
  std::string name = Door.DropFileGiven.str();
  if (name.empty()) {
    name = Door.DropFilePath.str();
    name += fixedName;
  }
  if (name.size() > kPathCapacity) name.resize(kPathCapacity);
  return name;
}

std::vector<std::string> ReadDropLines(std::string_view progress, std::string_view fixedName,
                                       std::string_view message, int lastLine) {
  if (!progress.empty()) console::WriteLine(progress);
  TextFile text;
  if (OpenTextFile(text, DropFileName(fixedName)) != pc::kDosOk) DropFileError(message);
  // Element 0 is an empty filler, so line[n] is the file's line n. With lastLine 12 the vector
  // holds 13 elements, and readers index it unchecked: lastLine must cover their highest index.
  std::vector<std::string> lines(1);
  for (int i = 1; i <= lastLine; ++i)
    lines.push_back(ReadTextLine(text));
  text.file.Close();
  return lines;
}

int32_t ComLinePort(const std::string& line) {
  // The fourth character is the port digit: "COM2:" gives 2. Text shorter than that, such as "2",
  // is parsed whole.
  return ParseNumber(line.size() >= 4 ? std::string_view(line).substr(3, 1) : line);
}

void SetUserName(const NameParts& name) {
  Door.UserFirstName = name.first;
  Door.UserLastName = name.last;
}

namespace {

// The drop file the board type reads, as the reader names it.
std::string BoardDropFile(uint8_t bbsType) {
  // These names must stay in step with the ones the readers open, or the log would name another
  // file.
  switch (bbsType) {
    case kBbsLocal:
      return "none";
    case kBbsQuick:
    case kBbsRbbs:
      return DropFileName("DORINFO" + std::to_string(Door.NodeNumber) + ".DEF");
    case kBbsPcb12:
      return DropFileName("PCBOARD.SYS");
    case kBbsPcb14:
    case kBbsPcb15:
      return DropFileName("PCBoard.Sys");
    case kBbsWwiv:
      return DropFileName("chain.txt");
    case kBbsPhoenix:
      return DropFileName("info.bbs");
    case kBbsCallinfo:
      return DropFileName("callinfo.bbs");
    case kBbsDoorSys:
      return DropFileName("DOOR.SYS");
    case kBbsSpitfire:
      return DropFileName("SFDOORS.DAT");
    case kBbs2am:
      return DropFileName("JUMPER.DAT");
    case kBbsTribbs:
      return DropFileName("TRIBBS.SYS");
    case kBbsDoor32:
      return DropFileName("DOOR32.SYS");
    default:
      return "none";
  }
}

void RunReader() {
  switch (Door.BbsType) {
    case kBbsLocal:
      LocalLogon();
      break;
    case kBbsQuick:
    case kBbsRbbs:
      ReadDorinfo();
      break;
    case kBbsPcb12:
      ReadPcb12();
      break;
    case kBbsWwiv:
      ReadChainTxt();
      break;
    case kBbsPcb15:
    case kBbsPcb14:
      ReadPcbSys();
      break;
    case kBbsPhoenix:
      ReadInfoBbs();
      break;
    case kBbsCallinfo:
      ReadCallinfo();
      break;
    case kBbsDoorSys:
      ReadDoorSys();
      break;
    case kBbsSpitfire:
      ReadSfdoors();
      break;
    case kBbs2am:
      ReadJumper();
      break;
    case kBbsTribbs:
      ReadTribbs();
      break;
    case kBbsDoor32:
      ReadDoor32Sys();
      break;
    default:  // no format of its own: the configured values stand
      break;
  }
}

}  // namespace

void ReadDropFile() {
  Door.BaudRate = 0;
  RunReader();
  Door.UserFirstName = UpperText(Door.UserFirstName.view());
  Door.UserLastName = UpperText(Door.UserLastName.view());
  // Done after the reader because a reader may set the node itself, as ReadDoor32Sys does.
  if (Door.NodeNumber == 0) Door.NodeNumber = 1;
  Door.AnsiEnabled = Door.GraphicsMode >= kGraphicsAnsi;
  // Signed against unsigned as whole numbers: a caller already past the limit keeps the
  // negative minutes that will end the call.
  if (static_cast<int32_t>(Door.TimeLeft) > static_cast<int32_t>(Door.MaxTime))
    Door.TimeLeft = static_cast<int16_t>(Door.MaxTime);
}

std::string DropFileOfBoard() {
  const std::string name = BoardDropFile(Door.BbsType);
  // "none" is a marker and no file name, so it is not resolved to a path.
  return name == "none" ? name : pc::ResolveDosName(name);
}
