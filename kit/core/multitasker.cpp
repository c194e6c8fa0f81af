#include "kit/core/multitasker.h"

#include "kit/console/console.h"
#include "kit/core/output.h"
#include "pc/machine/interrupts.h"

namespace korvex {

namespace {

constexpr uint8_t kDosVector = 0x21;
constexpr uint8_t kDosIdleVector = 0x28;
constexpr uint8_t kMultiplexVector = 0x2F;
constexpr uint8_t kDesqviewVector = 0x15;

// DESQview's signature rides on a set-date call that DOS itself refuses (AL FFh).
constexpr uint16_t kDosSetDate = 0x2B01;
constexpr uint16_t kDesqviewSignatureCx = 0x4445;  // "DE"
constexpr uint16_t kDesqviewSignatureDx = 0x5351;  // "SQ"
constexpr uint8_t kDosRefused = 0xFF;
constexpr uint16_t kWindowsEnhancedCheck = 0x1600;
constexpr uint16_t kDosVersion = 0x3000;
constexpr uint16_t kDosTrueVersion = 0x3306;
constexpr uint8_t kOs2OneMajor = 10, kOs2TwoMajor = 20;
// The true version Windows NT's DOS box gives: 5.50 (BH 50, BL 5).
constexpr uint16_t kWindowsNtTrueVersion = 0x3205;

constexpr uint16_t kReleaseTimeSlice = 0x1680;
constexpr uint16_t kDesqviewBeginCritical = 0x101A;
constexpr uint16_t kDesqviewPause = 0x1000;
constexpr uint16_t kDesqviewEndCritical = 0x1025;

pc::Registers Interrupt(uint8_t vector, uint16_t ax) {
  pc::Registers r;
  r.ax = ax;
  pc::Intr(vector, r);
  return r;
}

// AL of the enhanced-mode check: 00h and 80h mean no Windows, 01h and FFh Windows/386 2.x, which
// has no release call.
bool WindowsEnhanced(uint8_t al) {
  return al != 0x00 && al != 0x01 && al != 0x80 && al != 0xFF;
}

}  // namespace

MultitaskerCode ProbeEnvironment() {
  pc::Registers r;
  r.ax = kDosSetDate;
  r.cx = kDesqviewSignatureCx;
  r.dx = kDesqviewSignatureDx;
  pc::Intr(kDosVector, r);
  if (r.al() != kDosRefused) return kMultitaskerDesqview;

  if (WindowsEnhanced(Interrupt(kMultiplexVector, kWindowsEnhancedCheck).al()))
    return kMultitaskerWindows;

  const uint8_t major = Interrupt(kDosVector, kDosVersion).al();
  if (major == kOs2OneMajor || major == kOs2TwoMajor) return kMultitaskerOs2;
  uint8_t trueMajor = 0;
  if (major >= 5 && major <= 9) {
    r = Interrupt(kDosVector, kDosTrueVersion);
    if (r.bx == kWindowsNtTrueVersion) return kMultitaskerWindowsNt;
    trueMajor = r.bl();
  }
  return trueMajor >= 5 ? kMultitaskerDos5Network : kMultitaskerNone;
}

void ReleaseTimeSlice() {
  switch (Door.Multitasker) {
    case kMultitaskerDesqview:  // DESQview's pause, between its critical-region calls
      Interrupt(kDesqviewVector, kDesqviewBeginCritical);
      Interrupt(kDesqviewVector, kDesqviewPause);
      Interrupt(kDesqviewVector, kDesqviewEndCritical);
      break;
    case kMultitaskerWindows:
    case kMultitaskerOs2:
    case kMultitaskerWindowsNt:
    case kMultitaskerDos5Network:
      Interrupt(kMultiplexVector, kReleaseTimeSlice);
      break;
    default:  // none found, and DOS 5 or later without the network switch: DOS idle
      Interrupt(kDosIdleVector, 0);
      break;
  }
}

std::string_view MultitaskerReportText(int multitasker) {
  switch (multitasker) {
    case kMultitaskerDesqview:
      return "DESQview Detected";
    case kMultitaskerWindows:
      return "Windows 3.xx Detected";
    case kMultitaskerOs2:
      return "OS/2 Detected";
    case kMultitaskerWindowsNt:
      return "Win/NT Detected";
    case kMultitaskerDos5Network:
      return "Dos 5.0 with Network Detected";
    case kMultitaskerDos5:
      return "Dos 5.0+ Detected";
    default:
      return "No Multiplexer Detected";
  }
}

void ReportMultitasker() {
  SetColors(2, 0);
  console::WriteLine(MultitaskerReportText(Door.Multitasker));
  ReleaseTimeSlice();
}

}  // namespace korvex
