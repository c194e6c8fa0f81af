#include "door/disc_file.h"

#include "pc/codec/cp437.h"
#include "pc/machine/dos.h"

void OpenDiscFile(DiscFile& disc) {
  const int error = disc.file.Open(kDiscFileName, pc::FileMode::kRead);
  if (error != pc::kDosOk) pc::RunError(error, std::string("cannot open ") + kDiscFileName);
}

namespace {

constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kCtrlZ = 0x1A;

// The first line as it is stored, its end left unread.
std::string FirstLine(DiscFile& disc) {
  std::string line;
  for (;;) {
    int error = pc::kDosOk;
    uint8_t next = 0;
    if (!disc.file.PeekByte(next, error)) {
      if (error != pc::kDosOk) pc::RunError(error, std::string("cannot read ") + kDiscFileName);
      return line;
    }
    if (next == kCarriageReturn || next == kCtrlZ) return line;
    disc.file.ReadByte(next, error);
    line += static_cast<char>(next);
  }
}

}  // namespace

bool NextTitleByte(DiscFile& disc, uint8_t& byte) {
  if (!disc.read) {
    disc.read = true;
    // Whether the line is UTF-8 can only be told from all of it.
    disc.title = pc::FileTextToCp437(FirstLine(disc));
    disc.at = 0;
  }
  if (disc.at >= disc.title.size()) return false;
  byte = static_cast<uint8_t>(disc.title[disc.at++]);
  return true;
}
