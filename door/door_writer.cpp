#include "door/door_writer.h"

#include "kit/core/output.h"

namespace {

void DoorForeground(int c) { SetForeground(static_cast<uint8_t>(c)); }
void DoorBackground(int c) { SetBackground(static_cast<uint8_t>(c)); }
void DoorText(std::string_view s) { WriteText(s); }
void DoorChar(uint8_t ch) { WriteChar(ch); }
void DoorGoto(int x, int y) { GotoXY(static_cast<int16_t>(x), static_cast<int16_t>(y)); }

}  // namespace

const ScreenWriter kDoorWriter = {DoorForeground, DoorBackground, DoorText, DoorChar, DoorGoto};
