// The FOSSIL binding: the layer's operations as interrupt 14h calls, on the layer's FossilPort.
#pragma once

#include <cstdint>

bool FossilInit();
void FossilDeinit();
void FossilSetSpeed(int32_t bitsPerSecond);
void FossilSend(uint8_t byte);
uint8_t FossilReceive();
bool FossilByteWaiting();
bool FossilCarrier();
void FossilFlushOutput();
void FossilPurgeOutput();
void FossilPurgeInput();

// AL of function 00h for a speed: the speed code in bits 5-7 above 8N1 (03h).
uint8_t FossilSpeedSetting(int32_t bitsPerSecond);
