// PCBOARD.SYS: one 128-byte record, in the PCBoard 12 layout or the PCBoard 14/15 layout.
#include <cstring>

#include "kit/dropfiles/drop_file.h"
#include "kit/state/door_state.h"
#include "pc/machine/dos.h"

namespace korvex {

namespace {

// PCBoard keeps its files open for reading and writing, and so does the reader: a file the
// sysop made read-only counts as not there.
PcbRecord ReadPcbRecord(std::string_view fixedName, std::string_view message) {
  pc::DosFile file;
  if (file.Open(DropFileName(fixedName), pc::FileMode::kReadWrite) != pc::kDosOk)
    DropFileError(message);
  PcbRecord record{};
  const int error = file.ReadExact(record.data(), record.size());
  if (error != pc::kDosOk) pc::RunError(error, "cannot read " + file.HostPath());
  file.Close();
  return record;
}

std::string Field(const PcbRecord& record, size_t offset, size_t size) {
  return std::string(reinterpret_cast<const char*>(record.data()) + offset, size);
}

bool IsPadding(char c) {
  return c == ' ' || c == '\0';
}

// Padding off both ends, but never below one character: a blank field stays one blank.
std::string TrimPadding(std::string s) {
  while (s.size() > 1 && IsPadding(s.front()))
    s.erase(0, 1);
  while (s.size() > 1 && IsPadding(s.back()))
    s.pop_back();
  return s;
}

int32_t Pcb12Speed(uint8_t first, uint8_t second) {
  switch (first) {
    case '1':
      if (second == '2') return 1200;
      if (second == '9') return 19200;
      return 300;
    case '2':
      return 2400;
    case '4':
      return 4800;
    case '9':
      return 9600;
    default:
      return 300;
  }
}

constexpr size_t kPcb12Speed = 10;
constexpr size_t kPcb12Name = 14;
constexpr size_t kPcb12NameSize = 25;
constexpr size_t kPcb12Graphics = 57;
constexpr size_t kPcb12TimeA = 72;
constexpr size_t kPcb12TimeC = 76;
constexpr size_t kPcb12TimeB = 80;

constexpr size_t kPcbGraphics = 11;
constexpr size_t kPcbSpeed = 13;
constexpr size_t kPcbConnect = 18;
constexpr size_t kPcbFirstName = 25;
constexpr size_t kPcbFullName = 84;
constexpr size_t kPcbMinutes = 109;
constexpr size_t kPcbPort = 125;
constexpr size_t kPcbFlags = 127;
constexpr uint8_t kPcbRipFlag = 0x02;

}  // namespace

double MbfToNumber(const uint8_t bytes[4]) {
  if (bytes[3] == 0) return 0;
  const uint32_t mantissa = (static_cast<uint32_t>(bytes[2] | 0x80) << 16) |
                            (static_cast<uint32_t>(bytes[1]) << 8) | bytes[0];
  // The whole part of mantissa x 2^(exponent - 152), worked out in integers and powers of two so
  // that the door needs no maths library for it.
  const int shift = bytes[3] - 152;
  double value = 0;
  if (shift >= 0) {
    uint64_t bits = static_cast<uint64_t>(shift + 1023) << 52;  // 2^shift as a double
    double scale = 0;
    std::memcpy(&scale, &bits, sizeof scale);
    value = static_cast<double>(mantissa) * scale;
  } else if (shift > -24) {
    value = static_cast<double>(mantissa >> -shift);
  }
  return (bytes[2] & 0x80) != 0 ? -value : value;
}

int PcbMinutesLeft(const PcbRecord& record) {
  const double a = MbfToNumber(record.data() + kPcb12TimeA);
  const double b = MbfToNumber(record.data() + kPcb12TimeB);
  const double c = MbfToNumber(record.data() + kPcb12TimeC);
  const double minutes = (c - (b - a)) / 60.0;
  // Only the cap at 255 is PCBoard's own. A caller who has used more time than allowed has no
  // minutes left, rather than the 251 that the low eight bits of -5 would give.
  if (minutes < 0) return 0;
  if (minutes >= 255) return 255;
  // Halves round away from zero; the seconds are whole, so minutes + 0.5 is exact.
  return static_cast<int>(minutes + 0.5);
}

void ReadPcb12() {
  Door.SecurityLevel = 0;
  Door.LocalMode = false;
  const PcbRecord record = ReadPcbRecord("PCBOARD.SYS", "Can't read system file PCBOARD.SYS");

  SetUserName(SplitPaddedName(Field(record, kPcb12Name, kPcb12NameSize)));
  Door.BaudRate = Pcb12Speed(record[kPcb12Speed], record[kPcb12Speed + 1]);
  if (record[kPcb12Speed] == 'L') Door.LocalMode = true;
  Door.GraphicsMode = record[kPcb12Graphics] == '0' ? kGraphicsAscii : kGraphicsAnsi;
  Door.TimeLeft = static_cast<int16_t>(PcbMinutesLeft(record));
  Door.UserFirstName = UpperText(Door.UserFirstName.view());
  Door.UserLastName = UpperText(Door.UserLastName.view());
}

void ReadPcbSys() {
  const PcbRecord record = ReadPcbRecord("PCBoard.Sys", "... Unable to open pcboard.sys file...");

  const std::string first = Field(record, kPcbFirstName, 15);
  const std::string full = Field(record, kPcbFullName, 25);
  const size_t space = full.find(' ');
  const std::string last = space == std::string::npos ? full : full.substr(space + 1);

  int32_t port = ParseNumber(Field(record, kPcbPort, 1));
  std::string speedText = Field(record, kPcbSpeed, 5);
  while (!speedText.empty() && speedText.back() == ' ')
    speedText.pop_back();
  int32_t speed = ParseNumber(speedText);
  if (Field(record, kPcbConnect, 5) == "Local") speed = 0;
  if (speed == 0) port = 0;

  // One step below GraphicsMode. Any character but Y, N and 7 is taken as plain ASCII, the
  // level every other reader falls back to.
  uint8_t graphics = record[kPcbGraphics] == 'Y' ? 2 : 0;
  if (Door.BbsType == kBbsPcb15 && (record[kPcbFlags] & kPcbRipFlag) != 0) graphics = 4;
  const uint16_t minutes =
      static_cast<uint16_t>(record[kPcbMinutes] | (record[kPcbMinutes + 1] << 8));

  Door.UserFirstName = UpperText(TrimPadding(first));
  Door.UserLastName = UpperText(TrimPadding(last));
  Door.ComPort = static_cast<uint8_t>(port);
  Door.BaudRate = speed;
  Door.GraphicsMode = static_cast<uint8_t>(graphics + 1);
  Door.TimeLeft = static_cast<int16_t>(minutes);
  Door.SecurityLevel = 50;
  Door.LocalMode = Door.BaudRate == 0 || Door.ComPort == 0;
}

}  // namespace korvex
