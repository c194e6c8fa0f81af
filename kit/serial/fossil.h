// The FOSSIL binding: the layer's operations as interrupt 14h calls, on the layer's FossilPort.
#pragma once

#include <cstdint>

namespace korvex {

// The port number every call passes to the driver in DX: the layer's port less one (COM1 is 0).
// The port layer sets it when it opens the port.
extern uint16_t FossilPort;

bool FossilInit();
void FossilDeinit();
// A speed with a code of its own goes through function 00h; any other (57600 and 115200 among
// them) through the driver's extended call 1Eh, which sets it exactly, and is left alone by a
// driver that does not have it. A speed of 0 or less is not set.
void FossilSetSpeed(int32_t bitsPerSecond);
void FossilSend(uint8_t byte);
uint8_t FossilReceive();
bool FossilByteWaiting();
bool FossilCarrier();
void FossilFlushOutput();
void FossilPurgeOutput();
void FossilPurgeInput();

// AL of function 00h for a speed: the speed code in bits 5-7 above 8N1 (03h). The codes of the
// speeds above 38400 are those of slower ones, and any other speed gives the code of 19200.
uint8_t FossilSpeedSetting(int32_t bitsPerSecond);
// True for the speeds function 00h has a code of its own for: 300 to 38400 bps.
bool FossilSpeedHasCode(int32_t bitsPerSecond);

}  // namespace korvex
