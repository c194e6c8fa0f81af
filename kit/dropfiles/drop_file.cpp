/*
 * Turns the BBS's drop file into the door state. ReadDropFile picks the format by board type and
 * calls its reader, which fetches its lines through ReadDropLines and fills Door; upper case
 * names, a usable node number and the time limit are then applied to whatever format was read.
 * Board type, path and limit must already be in Door.
 */
#include "kit/dropfiles/drop_file.h"

#include "kit/console/console.h"
#include "kit/reading/fatal_stop.h"
#include "kit/state/door_state.h"
#include "pc/machine/dos_files.h"

namespace korvex {

void DropFileError(std::string_view message) {
  FatalStop(message);
}

// A non-empty Door.DropFileGiven replaces path and fixed name together. Otherwise the two are
// joined as they stand, so the path must bring its own separator.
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
  // The empty entry 0 lets readers use line[n] for the file's line n.
  std::vector<std::string> lines(1);
  for (int i = 1; i <= lastLine; ++i)
    lines.push_back(ReadTextLine(text));
  text.file.Close();
  return lines;
}

// "COM2:" gives 2, from its fourth character; a shorter line such as "2" is parsed whole.
int32_t ComLinePort(const std::string& line) {
  return ParseNumber(line.size() >= 4 ? std::string_view(line).substr(3, 1) : line);
}

void SetUserName(const NameParts& name) {
  Door.UserFirstName = name.first;
  Door.UserLastName = name.last;
}

void ReadDropFile() {
  Door.BaudRate = 0;
  // A board type without a format of its own reads nothing: the configured values stand.
  if (const DropFormat* format = FormatOfCode(Door.BbsType)) format->read();
  Door.UserFirstName = UpperText(Door.UserFirstName.view());
  Door.UserLastName = UpperText(Door.UserLastName.view());
  if (Door.NodeNumber == 0) Door.NodeNumber = 1;
  Door.AnsiEnabled = Door.GraphicsMode >= kGraphicsAnsi;
  // Signed against unsigned as whole numbers: a caller already past the limit keeps the
  // negative minutes that will end the call.
  if (static_cast<int32_t>(Door.TimeLeft) > static_cast<int32_t>(Door.MaxTime))
    Door.TimeLeft = static_cast<int16_t>(Door.MaxTime);
}

// Opens nothing: the name is rebuilt from the present node number.
std::string DropFileOfBoard() {
  const DropFormat* format = FormatOfCode(Door.BbsType);
  if (format == nullptr || format->file.empty()) return "none";
  return pc::ResolveDosName(DropFileName(FormatFileOnNode(*format, Door.NodeNumber)));
}

}  // namespace korvex
