#include "door/door_writer.h"

#include "kit/korvex.h"

namespace {

void DoorForeground(int c) {
  korvex::SetForeground(static_cast<uint8_t>(c));
}
void DoorBackground(int c) {
  korvex::SetBackground(static_cast<uint8_t>(c));
}
void DoorText(std::string_view s) {
  korvex::WriteText(s);
}
// The title's bytes go out as one-character texts: the same bytes on both sides, but each one
// after a carrier test. The title has no length limit, and WriteChar tests no carrier, so a
// caller who hangs up in a huge title would otherwise keep the door writing it to nobody.
void DoorChar(uint8_t ch) {
  const char c = static_cast<char>(ch);
  korvex::WriteText(std::string_view(&c, 1));
}
void DoorGoto(int x, int y) {
  korvex::GotoXY(static_cast<int16_t>(x), static_cast<int16_t>(y));
}
void DoorClear() {
  korvex::ClearScreen();
}

}  // namespace

const ScreenWriter kDoorWriter = {DoorForeground, DoorBackground, DoorText,
                                  DoorChar,       DoorGoto,       DoorClear};
