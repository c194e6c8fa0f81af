// The FOSSIL driver: interrupt 14h answered over the line endpoints.
#include "pc/machine/fossil.h"

#include "pc/host/clock.h"
#include "pc/host/idle.h"
#include "pc/host/trace.h"
#include "pc/machine/board.h"
#include "pc/machine/wiring.h"

namespace pc {

namespace {

constexpr uint16_t kSignature = 0x1954;
// BH: the revision of the FOSSIL interface we follow; BL: the highest function we answer.
constexpr uint16_t kRevisionAndTop = 0x050A;

// Line status (AH) and modem status (AL) bits of the status word.
constexpr uint8_t kDataReady = 0x01;
constexpr uint8_t kRoomToSend = 0x20;
constexpr uint8_t kOutputEmpty = 0x40;
constexpr uint8_t kTimedOut = 0x80;
constexpr uint8_t kAlwaysSet = 0x08;
constexpr uint8_t kCarrierDetect = 0x80;

// Speeds of the codes in AL bits 5-7 of function 00h.
constexpr uint32_t kCodeSpeed[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

struct FossilPort {
  WiredLine* wired = nullptr;
  bool opened = false;
  LineEndpoint* line = nullptr;  // once opened; null when the line cannot be used
};
FossilPort fossilPorts[kComPorts];

// The line of port index `index` (0 = COM1), opened on first use.
LineEndpoint* OpenedLine(uint16_t index) {
  if (index >= kComPorts) return nullptr;
  FossilPort& p = fossilPorts[index];
  if (!p.opened) {
    p.opened = true;
    p.line = p.wired != nullptr && p.wired->Open() ? p.wired : nullptr;
  }
  return p.line;
}

// How long a send waits for room before it gives up. A line that takes nothing is declared gone
// by the endpoint well before this; the bound keeps any other endpoint from holding us for ever.
constexpr uint64_t kSendWaitMs = 10000;
constexpr int kWaitStepMs = 50;

uint16_t Status(const LineEndpoint* line) {
  uint8_t ah = 0;
  uint8_t al = kAlwaysSet;
  if (line == nullptr) {
    ah = kRoomToSend | kOutputEmpty;  // sends go nowhere, at once
  } else {
    if (line->ByteReady()) ah |= kDataReady;
    if (line->SendRoom()) ah |= kRoomToSend;
    if (line->OutputEmpty()) ah |= kOutputEmpty;
    if (line->Carrier()) al |= kCarrierDetect;
  }
  return static_cast<uint16_t>(ah << 8 | al);
}

// 01h: waits at wait points, so the buffer drains and a dead line is noticed meanwhile.
void SendWithWait(LineEndpoint* line, Registers& r) {
  const uint8_t byte = r.al();
  bool sent = true;
  if (line != nullptr) {
    if (!line->SendRoom()) {
      // A look first: usually the flush alone makes room, and a longer wait with nothing left
      // to write would only sleep.
      WaitPoint(0);
      const uint64_t end = MonotonicMs() + kSendWaitMs;
      while (!line->SendRoom() && line->Carrier() && MonotonicMs() < end)
        WaitPoint(kWaitStepMs);
    }
    sent = line->SendRoom();
    if (sent) line->Send(byte);
  }
  r.ax = Status(line);
  if (!sent) r.set_ah(r.ah() | kTimedOut);
}

// 02h: waits for a byte while the caller is there; with the caller gone and nothing left,
// returns at once with the time-out bit.
void ReceiveWithWait(LineEndpoint* line, Registers& r) {
  while (line != nullptr && !line->ByteReady() && line->Carrier())
    WaitPoint(kWaitStepMs);
  if (line != nullptr && line->ByteReady()) {
    r.ax = line->TakeByte();
  } else {
    r.ax = static_cast<uint16_t>(kTimedOut << 8);
  }
}

void Serve(Registers& r);

}  // namespace

void ConnectFossilLine(int port, WiredLine* line) {
  if (port < 1 || port > kComPorts) return;
  fossilPorts[port - 1] = FossilPort{line, false, nullptr};
}

void FossilService(Registers& r) {
  const uint16_t ax = r.ax, dx = r.dx;
  Serve(r);
  if (traceOn.port)
    Trace("port FOSSIL fn " + Hex(static_cast<uint8_t>(ax >> 8)) + " AX=" + Hex(ax) +
          " DX=" + Hex(dx) + " -> AX=" + Hex(r.ax) + " DX=" + Hex(r.dx));
}

namespace {

void Serve(Registers& r) {
  BuildMachine();
  // The driver takes each port's endpoint from the wiring, now and whenever it is wired anew.
  static bool connected = false;
  if (!connected) {
    connected = true;
    AddLineConnector(ConnectFossilLine);
  }
  // DX is the port, 0 for COM1; anything past the four ports has nothing connected.
  LineEndpoint* line = OpenedLine(r.dx);
  switch (r.ah()) {
    case 0x00:  // set speed and line settings; only 8N1 exists here
      if (line != nullptr) line->SetSpeed(kCodeSpeed[r.al() >> 5]);
      r.ax = Status(line);
      break;
    case 0x01:
      SendWithWait(line, r);
      break;
    case 0x02:
      ReceiveWithWait(line, r);
      break;
    case 0x03:
      r.ax = Status(line);
      break;
    case 0x04:  // initialise; there is no break-flag address to honour (BX is not used)
      if (line == nullptr) {
        r.ax = 0;
        break;
      }
      line->SetDtr(true);
      r.ax = kSignature;
      r.bx = kRevisionAndTop;
      break;
    case 0x05:  // deinitialise: DTR stays as it is, so the caller stays connected
      break;
    case 0x06:  // DTR: AL 0 lowers it, 1 raises it
      if (line != nullptr) line->SetDtr(r.al() != 0);
      break;
    case 0x07:  // timer tick: interrupt 1Ch, about 18.2 ticks a second of 55 ms
      r.set_al(0x1C);
      r.set_ah(18);
      r.dx = 55;
      break;
    case 0x08:  // flush: returns when the output has left (or the line is gone)
      if (line != nullptr) line->Drain();
      break;
    case 0x09:
      if (line != nullptr) line->PurgeOutput();
      break;
    case 0x0A:
      if (line != nullptr) line->PurgeInput();
      break;
    case 0x1E: {  // set the speed exactly (our extension)
      const uint32_t bps = static_cast<uint32_t>(r.cx) << 16 | r.bx;
      if (line != nullptr && bps != 0) line->SetSpeed(bps);
      r.ax = Status(line);
      break;
    }
    default:  // functions we do not answer leave the registers as they were
      break;
  }
}

}  // namespace

}  // namespace pc
