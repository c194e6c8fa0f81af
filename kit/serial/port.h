// The port access layer: the one gate between the kit and the caller's line. Every operation
// forwards to the FOSSIL driver or to the kit's own UART driver, chosen once at start-up.
#pragma once

#include <cstdint>

namespace korvex {

enum CommMethodCode : uint8_t { kCommFossil = 0, kCommInternal = 1 };

extern uint8_t CommMethod;
extern uint8_t ActivePort;
extern bool PortReady;
extern uint16_t ReceiveBufferSize;
extern uint16_t TransmitBufferSize;

extern const uint16_t DefaultPortBase[4];
extern const uint8_t DefaultPortIrq[4];

// While the modem holds CTS off with the carrier up (flow control, a V.42 retransmission), a byte
// for the internal driver waits as long as it takes. The door kit hands the layer a procedure to
// run on every pass of that wait, so that the caller's time limit and the sysop's keys keep
// working; it may end the program. None: the wait only watches the carrier.
using PortHoldProcedure = void (*)();
extern PortHoldProcedure PortHoldHook;

// Puts the layer back to its program-start state (tests use it between cases).
void ResetPortLayer();

void PortUseFossil();
void PortUseInternal();
void PortGetDefaultTable(uint16_t bases[4], uint8_t irqs[4]);
void PortSetTable(const uint16_t bases[4], const uint8_t irqs[4]);

// Opens the port with the chosen backend. With skipFossilInit (the sysop's XFOSSIL) the FOSSIL
// is used as the BBS left it: its buffers are purged, it is not asked for its signature, and
// PortSetSpeed leaves its speed alone. The internal driver does not look at the flag.
void PortOpen(uint8_t port, bool skipFossilInit = false);
void PortSetSpeed(int32_t bitsPerSecond);
void PortSendByte(uint8_t byte);
uint8_t PortReceiveByte();
bool PortByteWaiting();
// The carrier; a port whose open the internal driver refused (PortReady false) has none.
bool PortCarrier();
void PortDrain();
void PortClose(uint8_t port);

}  // namespace korvex
