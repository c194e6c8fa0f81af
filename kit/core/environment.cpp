/*
 * Gives time slices back through interrupts chosen by Door.Multitasker, names that environment on
 * the local screen, and asks the caller's terminal whether it speaks RIP. Door.Multitasker is only
 * read here, so it has to be set beforehand. The RIP query releases slices too while it polls the
 * port for an answer.
 */
#include "kit/core/environment.h"

#include <string>

#include "kit/console/console.h"
#include "kit/core/door_state.h"
#include "kit/core/input.h"
#include "kit/core/output.h"
#include "kit/serial/port.h"
#include "pc/interrupts.h"

namespace {

void Interrupt(uint8_t vector, uint16_t ax) {
  pc::Registers r;
  r.ax = ax;
  pc::Intr(vector, r);
}

}  // namespace

void ReleaseTimeSlice() {
  switch (Door.Multitasker) {
    case 1:  // DESQview's pause, between its critical-region calls
      Interrupt(0x15, 0x101A);
      Interrupt(0x15, 0x1000);
      Interrupt(0x15, 0x1025);
      break;
    case 2:
    case 3:
    case 4:
    case 5:
      Interrupt(0x2F, 0x1680);
      break;
    default:  // none found, and DOS 5 or later without the network switch: DOS idle
      Interrupt(0x28, 0);
      break;
  }
}

std::string_view MultitaskerReportText(int multitasker) {
  switch (multitasker) {
    case 1:
      return "DESQview Detected";
    case 2:
      return "Windows 3.xx Detected";
    case 3:
      return "OS/2 Detected";
    case 4:
      return "Win/NT Detected";
    case 5:
      return "Dos 5.0 with Network Detected";
    case 6:
      return "Dos 5.0+ Detected";
    default:
      return "No Multiplexer Detected";
  }
}

// SetColors also reaches the caller unless the door runs locally, while the text itself stays on
// the local screen.
void ReportMultitasker() {
  SetColors(2, 0);
  console::WriteLine(MultitaskerReportText(Door.Multitasker));
  ReleaseTimeSlice();
}

bool DetectRip() {
  if (Door.LocalMode) return false;
  // Black on black, so the terminal's answer is not seen.
  SendRemote("\x1B[0;30m\r\n");
  console::WriteLine();
  console::WriteLine("Checking for RIP");
  SendRemote("\x1B[!");
  console::Delay(222);

  std::string answer;
  int passes = 0;
  int received = 0;
  Door.RemoteKeyed = false;
  // Each pass takes at most one byte and waits 2 ms, so silence ends the loop after 667 passes,
  // about 1.3 seconds; the 14th non-zero byte ends it sooner.
  do {
    ++passes;
    if (!PortCarrier()) EndOnCarrierLoss();
    uint8_t b = 0;
    bool gotKey = false;
    if (PollRemoteKey(b)) {
      Door.RemoteKeyed = true;
      if (b != 0) {
        answer += static_cast<char>(b);
        ++received;
        gotKey = true;
      }
    }
    if (!gotKey && passes % 50 == 0) ReleaseTimeSlice();
    console::Delay(2);
  } while (passes <= 666 && received <= 13);

  bool rip = false;
  // The answer has to begin with RIP: a stray byte ahead of it fails the test, and an empty or
  // shorter answer compares unequal.
  if (answer.compare(0, 3, "RIP") == 0) {
    rip = true;
    console::WriteLine("Rip Detected");
    uint8_t discard = 0;
    if (PollRemoteKey(discard)) Door.RemoteKeyed = true;
  }
  WriteLine();
  return rip;
}
