#include "kit/core/input.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kit/console/console.h"
#include "kit/core/multitasker.h"
#include "kit/core/output.h"
#include "kit/core/remote_key.h"
#include "kit/core/rip_probe.h"
#include "kit/core/status_line.h"
#include "kit/log/door_log.h"
#include "kit/serial/port.h"
#include "kit/state/door_state.h"
#include "pc/host/clock.h"
#include "pc/host/keyboard.h"
#include "pc/machine/dos.h"

namespace korvex {

namespace {

constexpr uint8_t kCtrlA = 1;
constexpr uint8_t kCtrlC = 3;
constexpr uint8_t kCtrlN = 14;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
// The sysop's keys are F1 to F10, whose scan codes follow each other: key n is F1's code + n - 1.
static_assert(pc::kScanF10 - pc::kScanF1 == 9);
// A wait gives its time slice back once every 100 passes that find no key, as the door always
// has: often enough to leave a multitasker's other sessions their time, while the passes between
// still look at both sides without delay. The count starts at 0, so the release is on pass 99.
constexpr int16_t kReleaseEveryPasses = 100;
// The status line is redrawn on the first pass of a wait and then every 1001 passes, when the
// count starts again.
constexpr int16_t kStatusLinePasses = 1000;
// While output is held the status line is refreshed about once a second.
constexpr uint64_t kHeldUpdateMs = 1000;
uint64_t lastHeldUpdateMs = 0;

}  // namespace

SysopChatProcedure SysopChatHook = nullptr;

void EndWithoutKeyboard() {
  console::WriteLine();
  console::WriteLine("No keyboard and no caller: nothing to wait for.");
  NoteDoorEnd(EndReason::kNoKeyboard);
  pc::Halt(0);
}

uint8_t ReadKey() {
  uint8_t k = 0;
  do {
    k = WaitKey();
  } while (k == kCtrlA || k == kCtrlN);
  return k;
}

uint8_t WaitKey() {
  NoteWaitStarted();
  Door.IdlePasses = 0;
  uint8_t ch = 0;
  uint8_t k = 0;
  Door.RemoteKeyed = false;
  RipWatchAtWaitStart();
  while (k == 0) {
    if (Door.LocalMode && !pc::KeyboardAttached() && !console::KeyPressed()) EndWithoutKeyboard();
    if (!Door.LocalMode) {
      if (!PortCarrier()) EndOnCarrierLoss();
      const uint8_t before = Door.LastRemoteByte;
      if (PollRemoteKey(ch)) {
        // A terminal on a raw line sends CR LF for Enter: the LF is no key of its own.
        if ((ch == kLineFeed && before == kCarriageReturn) || TakenAsRipAnswer(ch))
          ch = 0;
        else
          Door.RemoteKeyed = true;
      }
    }
    // A local key in the same pass wins over the caller's byte.
    if (console::KeyPressed()) ReadLocalKey(ch);
    if (ch != 0) {
      k = ch;
    } else if (Door.IdlePasses % kReleaseEveryPasses == kReleaseEveryPasses - 1) {
      ReleaseTimeSlice();
    }
    Door.IdlePasses = static_cast<int16_t>(static_cast<uint16_t>(Door.IdlePasses) + 1);
    if (Door.StatusLine) {
      if (Door.IdlePasses == 1)
        UpdateStatusLine();
      else if (Door.IdlePasses > kStatusLinePasses)
        Door.IdlePasses = 0;
    }
  }
  return k;
}

void ReadLocalKey(uint8_t& ch) {
  ch = console::ReadKey();
  if (ch != 0 || !console::KeyPressed()) return;
  const uint8_t scan = console::ReadKey();
  if (scan >= pc::kScanF1 && scan <= pc::kScanF10) {
    ch = scan;
    SysopKey(ch, scan - pc::kScanF1 + 1);
  } else {
    ch = 0;
  }
}

void SysopKey(uint8_t& ch, int n) {
  ch = 0;
  switch (n) {
    case 1:
      ToggleHelpLine();
      break;
    case 2:
      if (!Door.InChat && SysopChatHook != nullptr) {
        Door.InChat = true;
        SysopChatHook();
        Door.InChat = false;
        NoteDoorEnd(EndReason::kChat);
        ch = kCtrlC;
      }
      break;
    case 7:  // held down, the keys stop at the ends of the field rather than wrap
      Door.TimeAdjust = static_cast<int16_t>(std::min(Door.TimeAdjust + 5, INT16_MAX + 0));
      break;
    case 8:
      Door.TimeAdjust = static_cast<int16_t>(std::max(Door.TimeAdjust - 5, INT16_MIN + 0));
      break;
    case 10:
      EjectCaller();
      NoteDoorEnd(EndReason::kEject);
      pc::Halt(0);
    default:  // F3-F6 and F9 do nothing
      break;
  }
}

void WhileOutputHeld() {
  if (Door.OutputHeld) return;  // nothing here sends, but a nested wait must not run it twice
  Door.OutputHeld = true;
  if (Door.StatusLine) {
    // The status line's own test ends the door at the time-out, without its line end now.
    const uint64_t now = pc::MonotonicMs();
    if (now - lastHeldUpdateMs >= kHeldUpdateMs || MinutesLeft() < 1) {
      lastHeldUpdateMs = now;
      UpdateStatusLine();
    }
  }
  // The function keys among the keys typed meanwhile; the others go back in their order.
  std::vector<uint8_t> kept;
  while (pc::KeyInBuffer()) {
    const uint8_t code = pc::TakeKey();
    if (code != 0 || !pc::KeyInBuffer()) {
      kept.push_back(code);
      continue;
    }
    const uint8_t scan = pc::TakeKey();
    const int n = scan - pc::kScanF1 + 1;
    if (scan < pc::kScanF1 || scan > pc::kScanF10 || n == 2) {
      kept.push_back(0);
      kept.push_back(scan);
    } else if (n == 10) {
      pc::Halt(0);  // the eject message would only wait behind the held output
    } else {
      uint8_t ignored = 0;
      SysopKey(ignored, n);
    }
  }
  for (uint8_t code : kept)
    pc::PushKey(code);
  Door.OutputHeld = false;
}

void EjectCaller() {
  WriteLine();
  WriteLine();
  SetColors(15, 0);
  WriteText("The SYSOP has terminated the game and is returning you to the BBS!");
  ReleaseTimeSlice();
  console::Delay(500);
  ReleaseTimeSlice();
}

}  // namespace korvex
