/*
 * Reads a DOS text file byte by byte, hands it out as lines, and upper-cases text. OpenTextFile
 * clears the ended mark, and NextByte sets it at a Ctrl-Z or the physical end. ReadTextLine and
 * TextAtEnd both go by that mark, so nothing behind a Ctrl-Z is reached.
 */
#include "kit/dropfiles/reading_rules.h"

#include "pc/dos.h"

int OpenTextFile(TextFile& text, std::string_view dosName, bool readWrite) {
  text.ended = false;
  return text.file.Open(dosName, readWrite ? pc::FileMode::kReadWrite : pc::FileMode::kRead);
}

namespace {

// One byte, or false at the end of the file; a read error ends the program.
bool NextByte(TextFile& text, uint8_t& byte) {
  if (text.ended || !text.file.IsOpen()) return false;
  int error = pc::kDosOk;
  if (!text.file.ReadByte(byte, error)) {
    if (error != pc::kDosOk) pc::RunError(error, "cannot read " + text.file.HostPath());
    text.ended = true;
    return false;
  }
  if (byte == 0x1A) {
    text.ended = true;
    return false;
  }
  return true;
}

}  // namespace

std::string ReadTextLine(TextFile& text) {
  std::string line;
  uint8_t byte = 0;
  while (NextByte(text, byte)) {
    if (byte == '\n') break;
    if (byte == '\r') {
      uint8_t next = 0;
      int error = pc::kDosOk;
      // Takes the line feed of a CR LF pair, which would otherwise come back as an extra empty
      // line. A failed peek with no error is just a CR at the end of the file.
      if (text.file.PeekByte(next, error) && next == '\n') text.file.ReadByte(next, error);
      if (error != pc::kDosOk) pc::RunError(error, "cannot read " + text.file.HostPath());
      break;
    }
    // The loop runs on past the capacity so that the next call starts on the next line.
    if (line.size() < kLineCapacity) line += static_cast<char>(byte);
  }
  return line;
}

bool TextAtEnd(TextFile& text) {
  if (text.ended || !text.file.IsOpen()) return true;
  uint8_t next = 0;
  int error = pc::kDosOk;
  if (!text.file.PeekByte(next, error)) {
    if (error != pc::kDosOk) pc::RunError(error, "cannot read " + text.file.HostPath());
    text.ended = true;
    return true;
  }
  if (next == 0x1A) text.ended = true;
  return text.ended;
}

std::string UpperText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}
