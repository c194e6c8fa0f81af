#include "kit/core/status_line.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "kit/console/console.h"
#include "kit/console/video_probe.h"
#include "kit/core/output.h"
#include "kit/state/door_state.h"
#include "pc/host/clock.h"
#include "pc/host/console_terminal.h"
#include "pc/host/idle.h"
#include "pc/machine/dos.h"
#include "pc/machine/watch_socket.h"

namespace korvex {

const char* const kHelpLine =
    " F1=Help Toggel \xB3 F2=Chat \xB3 F7=+5Min \xB3 F8=-5Min \xB3 F10=Eject \xB3";

namespace {

// What UpdateStatusLine and ToggleHelpLine save and put back around their drawing.
struct LocalSide {
  int x, y;
  uint16_t fore, back;
};

// Opens the whole screen for drawing on the status row, in the status colours.
LocalSide BeginStatusRow() {
  LocalSide saved{console::WhereX(), console::WhereY(), 0, 0};
  CursorHide();
  console::Window(1, 1, 80, Door.ScreenRows);
  saved.fore = Door.LocalFore;
  saved.back = Door.LocalBack;
  SetLocalForeground(Door.StatusFore);
  SetLocalBackground(Door.StatusBack);
  return saved;
}

void EndStatusRow(const LocalSide& saved) {
  SetLocalForeground(saved.fore);
  SetLocalBackground(saved.back);
  console::Window(1, 1, 80, Door.ScreenRows - 1);
  console::GotoXY(saved.x, saved.y);
  if (!Door.LocalScreenOff) CursorShow();
}

// The status row has been drawn by a key wait; until then it stays empty, even for a look.
bool rowDrawn = false;

// Somebody sees the status row: the sysop's terminal, or a watcher.
bool RowSeen() {
  return pc::ConsoleIsTerminal() || pc::AttachedWatchers() > 0;
}

// While somebody sees the row, the door's reads of the clock pace its sleeps, so that it wakes
// each second to count the time down. Nobody looking, it sleeps until a byte, a key, a signal, a
// watcher or the time limit; the row is brought up to date when somebody looks.
uint64_t StatusClockMs() {
  return RowSeen() ? pc::ReadClockMs() : pc::MonotonicMs();
}

// Measured on the monotonic clock from the start-up moment. The start was taken at a whole second
// of the time of day, so the seconds shown change when the clock's seconds do, as they always
// did, while a step of the time of day changes nothing.
Elapsed ElapsedSinceStart() {
  const uint64_t now = StatusClockMs();
  const uint64_t ms = now > Door.StartClockMs ? now - Door.StartClockMs : 0;
  constexpr uint64_t kLongest = INT32_MAX;
  return SplitElapsed(static_cast<int32_t>(std::min(ms / 1000, kLongest)));
}

}  // namespace

Elapsed ElapsedTime(int32_t h, int32_t m, int32_t s, int32_t startH, int32_t startM,
                    int32_t startS) {
  if (h < startH) h += 24;
  return SplitElapsed((h * 3600 + m * 60 + s) - (startH * 3600 + startM * 60 + startS));
}

Elapsed SplitElapsed(int32_t d) {
  Elapsed e;
  e.hours = d >= 3600 ? d / 3600 : 0;
  d -= (d / 3600) * 3600;
  e.minutes = d >= 60 ? d / 60 : 0;
  d -= (d / 60) * 60;
  e.seconds = d;
  return e;
}

int16_t MinutesLeft() {
  const Elapsed e = ElapsedSinceStart();
  // Worked out wide and held at the ends of 16 bits, so that a sum past either end keeps its sign.
  const int32_t left = Door.TimeLeft - (e.hours * 60 + e.minutes) + Door.TimeAdjust;
  return static_cast<int16_t>(std::clamp<int32_t>(left, INT16_MIN, INT16_MAX));
}

namespace {

// The time left at column 74: minutes, ":", two digits of seconds.
void DrawTimeLeft(int32_t seconds) {
  const int row = Door.ScreenRows;
  console::GotoXY(74, row);
  console::ClrEol();
  console::GotoXY(74, row);
  const int32_t s = seconds % 60;
  // A time of 1000 minutes or more reaches the last column; the row never wraps or scrolls, and
  // what does not fit is not drawn.
  console::WriteInRow(std::to_string(seconds / 60) + ":" + (s < 10 ? "0" : "") + std::to_string(s));
}

void DrawNameAndBanner() {
  const int row = Door.ScreenRows;
  console::GotoXY(1, row);
  console::ClrEol();
  console::WriteInRow(Door.UserFirstName.str() + " " + Door.UserLastName.str());
  const std::string banner = Door.KitBanner.str() + " - Node " + std::to_string(Door.NodeNumber);
  console::GotoXY(40 - static_cast<int>(banner.size()) / 2, row);
  console::WriteInRow(banner);
  Door.StatusRedraw = false;
}

int32_t SecondsLeftAt(const Elapsed& e) {
  return (Door.TimeLeft + Door.TimeAdjust) * 60 - (e.hours * 3600 + e.minutes * 60 + e.seconds);
}

// Somebody looks at a screen nobody saw for a while: the row as an update would draw it now,
// without ending the door (the key wait does that, as soon as it runs). A time that is up shows
// as 0:00.
void BringRowUpToDate() {
  if (!Door.StatusLine || !rowDrawn) return;
  const LocalSide saved = BeginStatusRow();
  if (Door.StatusRedraw) DrawNameAndBanner();
  DrawTimeLeft(std::max<int32_t>(0, SecondsLeftAt(ElapsedSinceStart())));
  EndStatusRow(saved);
}

// The moment the time limit falls due: the first whole minute the caller does not have.
uint64_t TimeLimitDueMs() {
  if (!Door.StatusLine || !rowDrawn) return 0;
  const int64_t minutes = static_cast<int64_t>(Door.TimeLeft) + Door.TimeAdjust;
  return minutes <= 0 ? std::max<uint64_t>(Door.StartClockMs, 1)
                      : Door.StartClockMs + static_cast<uint64_t>(minutes) * 60000;
}

}  // namespace

void UpdateStatusLine() {
  if (!rowDrawn) {
    rowDrawn = true;
    pc::SetLookHook(BringRowUpToDate);
    pc::SetDueHook(TimeLimitDueMs);
  }
  const LocalSide saved = BeginStatusRow();
  if (Door.StatusRedraw) DrawNameAndBanner();

  const Elapsed e = ElapsedSinceStart();
  if (MinutesLeft() < 1) {
    // The closing line end is the caller's: it is made in the kit's window at the cursor the
    // caller's screen has too, so the status row stays on the bottom row.
    EndStatusRow(saved);
    CursorShow();
    // With the modem holding our output the caller's side takes nothing: no line end then.
    if (!Door.OutputHeld) WriteLine();
    Door.TimeExpired = true;
    pc::Halt(0);
  }
  DrawTimeLeft(SecondsLeftAt(e));
  EndStatusRow(saved);
}

void ToggleHelpLine() {
  const LocalSide saved = BeginStatusRow();
  console::GotoXY(1, Door.ScreenRows);
  console::ClrEol();
  console::WriteInRow(kHelpLine);
  EndStatusRow(saved);
  if (!Door.HelpLineShown) {
    Door.HelpLineShown = true;
  } else {
    Door.StatusRedraw = true;
    Door.HelpLineShown = false;
  }
}

}  // namespace korvex
