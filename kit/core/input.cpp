#include "kit/core/input.h"

#include "kit/console/console.h"
#include "kit/core/chat.h"
#include "kit/core/door_log.h"
#include "kit/core/door_state.h"
#include "kit/core/environment.h"
#include "kit/core/output.h"
#include "kit/core/startup.h"
#include "kit/core/status_line.h"
#include "kit/serial/port.h"
#include "pc/dos.h"
#include "pc/keyboard.h"

namespace {

constexpr uint8_t kCtrlA = 1;
constexpr uint8_t kCtrlC = 3;
constexpr uint8_t kCtrlN = 14;
constexpr uint8_t kScanF1 = 0x3B;
constexpr uint8_t kScanF10 = 0x44;

}  // namespace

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
  while (k == 0) {
    if (Door.LocalMode && !pc::KeyboardAttached() && !console::KeyPressed()) EndWithoutKeyboard();
    if (!Door.LocalMode) {
      if (!PortCarrier()) EndOnCarrierLoss();
      if (PollRemoteKey(ch)) Door.RemoteKeyed = true;
    }
    // A local key in the same pass wins over the caller's byte.
    if (console::KeyPressed()) ReadLocalKey(ch);
    if (ch != 0) {
      k = ch;
    } else if (Door.IdlePasses % 100 == 99) {
      ReleaseTimeSlice();
    }
    Door.IdlePasses = static_cast<int16_t>(static_cast<uint16_t>(Door.IdlePasses) + 1);
    if (Door.StatusLine) {
      if (Door.IdlePasses == 1)
        UpdateStatusLine();
      else if (Door.IdlePasses > 1000)
        Door.IdlePasses = 0;
    }
  }
  return k;
}

bool PollRemoteKey(uint8_t& b) {
  if (!PortByteWaiting()) return false;
  b = PortReceiveByte();
  return true;
}

void ReadLocalKey(uint8_t& ch) {
  ch = console::ReadKey();
  if (ch != 0 || !console::KeyPressed()) return;
  const uint8_t scan = console::ReadKey();
  if (scan >= kScanF1 && scan <= kScanF10) {
    ch = scan;
    SysopKey(ch, scan - kScanF1 + 1);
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
      if (!Door.InChat) {
        Door.InChat = true;
        SysopChat();
        Door.InChat = false;
        NoteDoorEnd(EndReason::kChat);
        ch = kCtrlC;
      }
      break;
    case 7:
      Door.TimeAdjust = static_cast<int16_t>(Door.TimeAdjust + 5);
      break;
    case 8:
      Door.TimeAdjust = static_cast<int16_t>(Door.TimeAdjust - 5);
      break;
    case 10:
      EjectCaller();
      NoteDoorEnd(EndReason::kEject);
      pc::Halt(0);
    default:  // F3-F6 and F9 do nothing
      break;
  }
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
