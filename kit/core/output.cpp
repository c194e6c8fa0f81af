#include "kit/core/output.h"

#include "kit/console/console.h"
#include "kit/serial/port.h"
#include "kit/state/door_state.h"
#include "pc/machine/dos.h"

namespace korvex {

const uint8_t AnsiForeground[8] = {30, 34, 32, 36, 31, 35, 33, 37};
const uint8_t AnsiBackground[8] = {40, 44, 42, 46, 41, 45, 43, 47};

namespace {

const std::string kEsc = "\x1B";

// 0 normal, 1 bright, 2 blinking, 3 blinking bright.
int Group(uint8_t c) {
  return c / 8;
}

std::string Decimal(int n) {
  return std::to_string(n);
}

// The attributes to put in front of the colour code when the foreground goes from f to c: only
// what changes, and a reset (0) only when bold or blink has to be switched off.
const char* SgrPrefix(uint8_t c, uint8_t f) {
  static const char* const kPrefix[4][4] = {
      // from: normal, bright, blinking, blinking bright
      {"", "0;", "0;", "0;"},      // to normal
      {"1;", "", "0;1;", "0;1;"},  // to bright
      {"5;", "0;5;", "", "0;5;"},  // to blinking
      {"1;5;", "5;", "1;", ""},    // to blinking bright
  };
  return kPrefix[Group(c) % 4][Group(f) % 4];
}

bool Resets(const std::string& prefix) {
  return prefix.rfind("0;", 0) == 0;
}

// With the local screen off, text only moves the local cursor along its row, and not at all
// when that would pass the last column.
void AdvanceLocalCursor(size_t length) {
  const int x = console::WhereX() + static_cast<int>(length);
  if (x <= 80) console::GotoXY(x, console::WhereY());
}

void LocalText(std::string_view s) {
  if (Door.LocalScreenOff)
    AdvanceLocalCursor(s.size());
  else
    console::Write(s);
}

}  // namespace

std::string ForegroundParameters(uint8_t c, uint8_t f, uint8_t back) {
  const std::string prefix = SgrPrefix(c, f);
  std::string s = prefix + Decimal(AnsiForeground[c % 8]);
  // A sequence that starts with the reset attribute loses the terminal's background too, so it
  // is put back (unless it is black).
  if (Resets(prefix) && back != 0) s += ";" + Decimal(AnsiBackground[back % 8]);
  return s;
}

std::string ColorsParameters(uint8_t c, uint8_t f, uint8_t b) {
  const std::string prefix = SgrPrefix(c, f);
  std::string s = prefix + Decimal(AnsiForeground[c % 8]);
  if (!(Resets(prefix) && b == 0)) s += ";" + Decimal(AnsiBackground[b % 8]);
  return s;
}

void SendRemote(std::string_view s) {
  if (!PortCarrier()) EndOnCarrierLoss();
  for (char c : s)
    PortSendByte(static_cast<uint8_t>(c));
}

void WriteText(std::string_view s) {
  if (!Door.LocalMode) SendRemote(s);
  LocalText(s);
}

void WriteChar(uint8_t ch) {
  if (!Door.LocalMode) PortSendByte(ch);
  const char c = static_cast<char>(ch);
  LocalText(std::string_view(&c, 1));
}

void WriteGlyph(uint8_t ch) {
  const char c = static_cast<char>(ch);
  if (!Door.LocalMode) SendRemote(std::string_view(&c, 1));
  if (Door.LocalScreenOff)
    AdvanceLocalCursor(1);
  else
    console::WriteGlyph(ch);
}

void WriteLine(std::string_view s) {
  if (!Door.LocalMode) SendRemote(std::string(s) + "\r\n");
  if (Door.LocalScreenOff) {
    AdvanceLocalCursor(s.size());
    console::WriteLine();
  } else {
    console::WriteLine(s);
  }
}

void GotoXY(int16_t x, int16_t y) {
  console::GotoXY(x, y);
  if (!Door.LocalMode) SendRemote(kEsc + "[" + Decimal(y) + ";" + Decimal(x) + "f");
}

void ClearScreen() {
  if (!Door.LocalMode) SendRemote(kEsc + "[2J");
  if (Door.LocalScreenOff) {
    SetLocalForeground(Door.StatusFore);
    SetLocalBackground(Door.StatusBack);
  }
  console::ClrScr();
  if (Door.LocalScreenOff) ShowLocalScreenOffNotice();
}

void ClearToEol() {
  if (!Door.LocalMode) SendRemote(kEsc + "[K");
  console::ClrEol();
}

void ClearLines(uint8_t x, uint8_t firstRow, uint8_t lastRow) {
  for (int row = firstRow; row <= lastRow; ++row) {
    GotoXY(x, static_cast<int16_t>(row));
    ClearToEol();
  }
}

void ShowLocalScreenOffNotice() {
  const int x = (80 - static_cast<int>(Door.KitBanner.size())) / 2;
  console::GotoXY(x, 10);
  console::Write(Door.KitBanner);
  console::GotoXY(26, 12);
  console::Write("Local screen mode turned off.");
  console::GotoXY(1, 1);
}

void SetLocalForeground(uint16_t c) {
  if (Door.UseColor) console::TextColor(c);
  Door.LocalFore = c;
}

void SetLocalBackground(uint16_t c) {
  if (Door.UseColor) console::TextBackground(c);
  Door.LocalBack = c;
}

void SetForeground(uint8_t c) {
  if (c > 31 || c == Door.CurrentFore) return;
  if (!Door.LocalScreenOff) SetLocalForeground(c);
  if (!Door.LocalMode) {
    if (c == 7 && Door.CurrentBack == 0)
      SendRemote(kEsc + "[0m");
    else
      SendRemote(kEsc + "[" + ForegroundParameters(c, Door.CurrentFore, Door.CurrentBack) + "m");
  }
  Door.CurrentFore = c;
}

void SetBackground(uint8_t b) {
  if (b > 7 || b == Door.CurrentBack) return;
  if (!Door.LocalScreenOff) SetLocalBackground(b);
  Door.CurrentBack = b;
  if (Door.LocalMode) return;
  if (Door.CurrentFore == 7 && b == 0)
    SendRemote(kEsc + "[0m");
  else
    SendRemote(kEsc + "[" + Decimal(AnsiBackground[b]) + "m");
}

void SetColors(uint8_t c, uint8_t b) {
  if (c > 31 || b > 7) return;
  const bool foreChanges = c != Door.CurrentFore;
  const bool backChanges = b != Door.CurrentBack;
  if (!foreChanges && !backChanges) return;
  if (!foreChanges) {
    SetBackground(b);
    return;
  }
  if (!backChanges) {
    SetForeground(c);
    return;
  }
  if (!Door.LocalScreenOff) {
    SetLocalForeground(c);
    SetLocalBackground(b);
  }
  if (!Door.LocalMode) {
    if (c == 7 && b == 0)
      SendRemote(kEsc + "[0m");
    else
      SendRemote(kEsc + "[" + ColorsParameters(c, Door.CurrentFore, b) + "m");
  }
  Door.CurrentFore = c;
  Door.CurrentBack = b;
}

void EndOnCarrierLoss() {
  console::WriteLine();
  console::WriteLine("Carrier Dropped, returning to BBS.");
  Door.CarrierDropped = true;
  pc::Halt(0);
}

}  // namespace korvex
