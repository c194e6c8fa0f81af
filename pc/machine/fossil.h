// The FOSSIL driver behind interrupt 14h, over the line endpoints (pc/machine/wiring.h): DX is the
// port (0 = COM1), AH the function.
//   00h set speed and line settings (AL: speed code in bits 5-7), applied to a serial device
//   01h send AL, waiting for room; 02h receive, waiting for a byte; 03h status (AH bit 0 data
//   ready, bit 5 room to send, bit 6 output empty; AL bit 7 DCD, bit 3 always set)
//   04h initialise (AX = 1954h on success), 05h deinitialise,
//   08h flush output (wait until sent), 09h purge output, 0Ah purge input.
// And one extended call of this driver's own, for the speeds function 00h has no code for (its
// codes end at 38400 bps):
//   1Eh set the speed exactly: CX:BX the speed in bits per second (CX the high word), line
//       settings 8N1; AX the status word as after 00h. A speed of 0 changes nothing.
// A driver without it leaves the registers as they were, and the port at its speed.
#pragma once

#include "pc/machine/interrupts.h"

namespace pc {

void FossilService(Registers& regs);

// The wiring hands the driver each port's line (null: nothing connected). The driver opens it
// at the first call that names the port.
class WiredLine;
void ConnectFossilLine(int port, WiredLine* line);

}  // namespace pc
