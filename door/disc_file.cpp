#include "door/disc_file.h"

#include "pc/dos.h"

void OpenDiscFile(DiscFile& disc) {
  const int error = disc.file.Open(kDiscFileName, pc::FileMode::kRead);
  if (error != pc::kDosOk) pc::RunError(error, std::string("cannot open ") + kDiscFileName);
}

bool NextTitleByte(DiscFile& disc, uint8_t& byte) {
  int error = pc::kDosOk;
  uint8_t next = 0;
  if (!disc.file.PeekByte(next, error)) {
    if (error != pc::kDosOk) pc::RunError(error, std::string("cannot read ") + kDiscFileName);
    return false;
  }
  if (next == 0x0D || next == 0x1A) return false;
  disc.file.ReadByte(byte, error);
  return true;
}
