// The door state: everything the kit knows about the call, in one record. There is exactly one,
// `Door`; it lives from program start to program end. At program start every field is zero,
// false or empty except KitBanner; StartKit fills it in.
//
// Widths are exact: a value stored into a narrower field keeps its low bits.
#pragma once

#include <cstdint>

#include "kit/state/bounded_text.h"
#include "pc/codec/charset_choice.h"
#include "pc/machine/dos.h"

namespace korvex {

constexpr int kNameCapacity = 30;
constexpr int kBbsNameCapacity = 70;
constexpr int kPathCapacity = 255;
constexpr int kBannerCapacity = 66;

using NameText = BoundedText<kNameCapacity>;
using BbsNameText = BoundedText<kBbsNameCapacity>;
using LongText = BoundedText<kPathCapacity>;

// Board types (the BBSTYPE words of the configuration file).
enum BbsTypeCode : uint8_t {
  kBbsLocal = 1,
  kBbsQuick = 3,
  kBbsPcb12 = 4,
  kBbsWwiv = 5,
  kBbsPcb15 = 6,
  kBbsRbbs = 7,
  kBbsPhoenix = 8,
  kBbsCallinfo = 9,
  kBbsPcb14 = 10,
  kBbsDoorSys = 11,
  kBbsSpitfire = 12,
  kBbs2am = 13,
  kBbsTribbs = 14,
  kBbsDoor32 = 15,  // DOOR32.SYS, which the DOS door did not know
};

// Graphics modes.
enum GraphicsModeCode : uint8_t {
  kGraphicsAscii = 1,
  kGraphicsBelowAnsi = 2,
  kGraphicsAnsi = 3,
  kGraphicsRip = 5,
};

// How the RIP probe asks the caller's terminal (the RIPPROBE words). FULL is the probe of old,
// its bytes and its time: the query, then about 1.5 s for an answer. QUICK sends a status
// request after the query, and a terminal's answer to that ends the probe at once.
enum RipProbeCode : uint8_t {
  kRipProbeFull = 0,
  kRipProbeQuick = 1,
};

// Multitasker codes: what the door runs under, and so how it gives its time slices back. The
// probe finds 0 to 5, 5 for every DOS from 5 on; start-up keeps 5 only with the network switch
// (/W) and makes it 6 otherwise.
enum MultitaskerCode : uint8_t {
  kMultitaskerNone = 0,
  kMultitaskerDesqview = 1,
  kMultitaskerWindows = 2,  // Windows 3.x in enhanced mode
  kMultitaskerOs2 = 3,
  kMultitaskerWindowsNt = 4,
  kMultitaskerDos5Network = 5,
  kMultitaskerDos5 = 6,
};

struct DoorState {
  // --- The caller (drop file) ---
  NameText UserFirstName;
  NameText UserLastName;
  int16_t TimeLeft = 0;  // minutes
  uint16_t SecurityLevel = 0;
  uint8_t GraphicsMode = 0;
  bool AnsiEnabled = false;
  uint8_t NodeNumber = 0;

  // --- The board (configuration file) ---
  BbsNameText BbsName;
  NameText SysopFirstName;
  NameText SysopLastName;
  uint8_t BbsType = 0;
  uint16_t MaxTime = 0;
  LongText DropFilePath;
  bool DorinfoGraphicsShift = false;
  LongText PauseCode;

  // --- The serial line ---
  bool LocalMode = false;
  uint8_t ComPort = 0;
  int32_t BaudRate = 0;
  int32_t LockedBaud = 0;
  bool UseFossil = false;
  bool SkipFossilInit = false;
  // The caller's character set (CHARSET, KORVEX_CHARSET), which the DOS door did not know: the
  // line speaks it under the kit, which goes on writing CP437.
  pc::CharsetMode CallerCharset = pc::CharsetMode::kCp437;
  uint16_t PortBaseSetting[4] = {};
  uint8_t PortIrqSetting[4] = {};
  bool PortOpened = false;

  // --- The local screen and status line ---
  uint8_t ScreenRows = 0;
  bool UseColor = false;
  bool LocalScreenOff = false;
  bool StatusLine = false;
  // Offer the local screen to korvex-watch ("WATCH", on unless the configuration says OFF).
  bool WatchScreen = false;
  uint8_t StatusFore = 0;
  uint8_t StatusBack = 0;
  bool StatusRedraw = false;
  bool HelpLineShown = false;
  uint16_t LocalFore = 0;
  uint16_t LocalBack = 0;
  uint8_t CurrentFore = 0;
  uint8_t CurrentBack = 0;
  uint16_t StartVideoMode = 0;
  BoundedText<kBannerCapacity> KitBanner{"Another Korvex 7.0 Door Game"};

  // --- Input and chat ---
  bool RemoteKeyed = false;
  // The modem is holding the door's output back (CTS off) and WhileOutputHeld is running.
  bool OutputHeld = false;
  // The last byte taken from the caller: a line feed right after a carriage return is the rest of
  // the caller's Enter (CR LF from a terminal on a raw line) and counts as nothing.
  uint8_t LastRemoteByte = 0;
  int16_t IdlePasses = 0;
  bool InChat = false;

  // --- Time ---
  uint16_t StartHour = 0;
  uint16_t StartMinute = 0;
  uint16_t StartSecond = 0;
  // The monotonic clock at the start of StartSecond: elapsed time is measured on it, so a step
  // of the time of day (NTP, summer time) neither ends the door nor steals the caller's minutes.
  uint64_t StartClockMs = 0;
  int16_t TimeAdjust = 0;

  // --- Switches and environment ---
  bool ForceLocal = false;
  bool ForceRip = false;
  uint8_t RipProbe = kRipProbeFull;  // RIPPROBE, KORVEX_RIPPROBE
  BoundedText<2> ConfigSuffix;
  bool NetworkSwitch = false;
  uint8_t Multitasker = 0;

  // --- The RIP answer after the probe ---
  // A RIP terminal may still be answering when the probe ends: the rest of an answer that began
  // with "RIP", a whole answer that arrives late, and the answer to the quick probe's status
  // request, are no keys (see TakenAsRipAnswer).
  bool RipAnswerWatch = false;
  bool StatusAnswerDue = false;    // the quick probe's status request is still unanswered
  uint64_t RipQueryMs = 0;         // monotonic clock when the query went out
  uint64_t RipAnswerLastMs = 0;    // when the last byte of the answer came (or a key wait began)
  uint8_t RipAnswerSeen = 0;       // characters of the answer seen so far, up to its 14
  BoundedText<6> HeldRemoteBytes;  // taken while telling an answer from keys, and keys after all

  // --- Where a BBS of today put the drop file and the caller (not in the DOS door) ---
  // /D named the drop file itself, in the letter case given: it wins over the format's name.
  LongText DropFileGiven;
  // /H, or else DOOR32.SYS with a telnet socket: the port the door opens is this inherited
  // descriptor, unless the sysop wired the port.
  bool LineHandleGiven = false;
  int32_t LineHandle = 0;

  // --- End of the run ---
  bool CarrierDropped = false;
  bool TimeExpired = false;
  pc::ExitProcedure SavedExitProc = nullptr;
};

extern DoorState Door;

// Puts the door state back to its program-start contents (tests use it between cases).
void ResetDoorState();

}  // namespace korvex
