#include "pc/machine/board.h"

#include <memory>

#include "pc/host/idle.h"
#include "pc/machine/interrupts.h"
#include "pc/machine/isa.h"
#include "pc/machine/machine.h"
#include "pc/machine/pic8259.h"
#include "pc/machine/uart8250.h"
#include "pc/machine/wiring.h"

namespace pc {

namespace {

void IrqChanged(const Uart8250& uart);

// The ports an ISA card decodes, and the blocks of eight the bus looks a card up by.
constexpr uint16_t kDecodedPorts = 0x400;
constexpr int kBlockShift = 3;
constexpr int kBlocks = kDecodedPorts >> kBlockShift;
constexpr int kIrqLines = 16;

// The controllers answer at 20h/21h and A0h/A1h: the port with bits 0 and 7 cleared is 20h.
constexpr bool IsPicPort(uint16_t port) {
  return (port & 0xFF7E) == 0x20;
}

struct Board {
  Board();
  Pic8259Pair pics;
  Uart8250 com[kComPorts] = {
      Uart8250(0x3F8, 4, 1, IrqChanged),
      Uart8250(0x2F8, 3, 2, IrqChanged),
      Uart8250(0x3E8, 4, 3, IrqChanged),
      Uart8250(0x2E8, 3, 4, IrqChanged),
  };
  // Every register access looks its card up here: one load, not a search of the cards.
  Uart8250* cards[kBlocks] = {};
  // The cards driving each IRQ line up, a bit per COM port: a card's change of level is a bit
  // to flip, not a look at every card.
  uint8_t driving[kIrqLines] = {};
};

Board::Board() {
  for (Uart8250& u : com)
    cards[u.Base() >> kBlockShift] = &u;
}

// The UART that answers at a port, if one does.
Uart8250* CardAt(const Board& b, uint16_t port) {
  return port < kDecodedPorts ? b.cards[port >> kBlockShift] : nullptr;
}

std::unique_ptr<Board>& BoardSlot() {
  static std::unique_ptr<Board> board;
  return board;
}

bool interruptFlag = true;

void IdleTick();

// The board in use; every port access goes through here, so it is a plain pointer.
Board* board = nullptr;

// The board's part of the machine's wiring: each UART gets its endpoint.
void ConnectPort(int port, WiredLine* line) {
  if (board != nullptr) board->com[port - 1].Connect(line);
}

Board& MakeBoard() {
  static bool hooked = false;
  BoardSlot() = std::make_unique<Board>();
  board = BoardSlot().get();
  if (Machine().uart16550)
    for (Uart8250& u : board->com)
      u.FitFifo(Machine().uartFcrAsLeft);
  if (!hooked) {
    hooked = true;
    AddIdleHook(IdleTick);
    AddLineConnector(ConnectPort);
  } else {
    for (int port = 1; port <= kComPorts; ++port)
      ConnectPort(port, ComLine(port));
  }
  return *board;
}

inline Board& B() {
  return board != nullptr ? *board : MakeBoard();
}

uint8_t CardBit(const Uart8250& uart) {
  return static_cast<uint8_t>(1u << (uart.ComPort() - 1));
}

// Cards that share an IRQ line drive it together: it is up while any of them drives it. A card
// only calls when its own level changed, and only on a board that is built.
void IrqChanged(const Uart8250& uart) {
  const int irq = uart.Irq();
  if (irq < 0 || irq >= kIrqLines) return;  // a jumper on no line the controllers have
  uint8_t& cards = board->driving[irq];
  const bool wasUp = cards != 0;
  cards = uart.IrqLevel() ? cards | CardBit(uart) : cards & ~CardBit(uart);
  if ((cards != 0) != wasUp) board->pics.SetIrq(irq, cards != 0);
}

// The cards on a line after a jumper moved, from the cards themselves.
void RecountLine(Board& b, int irq) {
  if (irq < 0 || irq >= kIrqLines) return;
  uint8_t cards = 0;
  for (const Uart8250& u : b.com)
    if (u.Irq() == irq && u.IrqLevel()) cards |= CardBit(u);
  b.driving[irq] = cards;
  b.pics.SetIrq(irq, cards != 0);
}

void Advance(Board& b) {
  for (Uart8250& u : b.com)
    u.Tick();
}

// What the BIOS does with a hardware interrupt nobody has hooked: mask the line and end the
// interrupt, so that a stray request cannot block the lines below it.
void UnexpectedInterrupt(Board& b, uint8_t vector) {
  const Pic8259& master = b.pics.Master();
  const Pic8259& slave = b.pics.Slave();
  const auto inService = [](const Pic8259& pic, uint8_t v) {
    const int line = v - pic.VectorBase();
    return line >= 0 && line < 8 && (pic.Isr() & (1u << line)) ? line : -1;
  };
  if (const int line = inService(slave, vector); line >= 0) {
    b.pics.Out(0xA1, static_cast<uint8_t>(slave.Imr() | (1u << line)));
    b.pics.Out(0xA0, 0x20);
    b.pics.Out(0x20, 0x20);
  } else if (const int mline = inService(master, vector); mline >= 0) {
    b.pics.Out(0x21, static_cast<uint8_t>(master.Imr() | (1u << mline)));
    b.pics.Out(0x20, 0x20);
  }
}

// Runs the handlers of the requests the controllers present while the flag is on. A handler
// runs with the flag off; its return (iret) puts the flag back on.
void RunHandlers(Board& b) {
  while (interruptFlag && b.pics.Interrupt()) {
    const uint8_t vector = b.pics.Acknowledge();
    const InterruptHandler handler = GetIntVec(vector);
    interruptFlag = false;
    if (handler == IgnoreInterrupt) {
      UnexpectedInterrupt(b, vector);
    } else {
      Registers scratch;
      handler(scratch);
    }
    interruptFlag = true;
  }
}

// After every port access: mostly there is nothing to deliver.
inline void Deliver(Board& b) {
  if (interruptFlag && b.pics.Interrupt()) RunHandlers(b);
}

void IdleTick() {
  Board& b = B();
  for (Uart8250& u : b.com)
    u.TickAtWaitPoint();
  Deliver(b);
}

// The whole of a port access: with interrupts on, time passes on the lines first and what the
// access raised is delivered after it; the board is built if it is not yet.
[[gnu::noinline]] uint8_t WholeInPort(uint16_t port) {
  Board& b = B();
  if (interruptFlag) Advance(b);
  uint8_t value = 0xFF;
  if (Uart8250* uart = CardAt(b, port))
    value = uart->In(port);
  else if (IsPicPort(port))
    value = b.pics.In(port);
  Deliver(b);
  return value;
}

[[gnu::noinline]] void WholeOutPort(uint16_t port, uint8_t value) {
  Board& b = B();
  if (interruptFlag) Advance(b);
  if (Uart8250* uart = CardAt(b, port))
    uart->Out(port, value);
  else if (IsPicPort(port))
    b.pics.Out(port, value);
  Deliver(b);
}

}  // namespace

// Most accesses are made with interrupts off, by a handler or between cli and sti. Then no time
// passes on the lines and nothing can be delivered after the access (no register access turns
// the flag on), so the access is the look-up of the card and its register, and nothing else.
uint8_t InPort(uint16_t port) {
  if (!interruptFlag && board != nullptr)
    if (Uart8250* uart = CardAt(*board, port)) return uart->In(port);
  return WholeInPort(port);
}

void OutPort(uint16_t port, uint8_t value) {
  if (!interruptFlag && board != nullptr) {
    if (Uart8250* uart = CardAt(*board, port)) return uart->Out(port, value);
    if (IsPicPort(port)) return board->pics.Out(port, value);
  }
  WholeOutPort(port, value);
}

void Cli() {
  interruptFlag = false;
}

void Sti() {
  interruptFlag = true;
  Deliver(B());
}

bool InterruptsEnabled() {
  return interruptFlag;
}

void BuildMachine() {
  B();
}

Pic8259Pair& Pics() {
  return B().pics;
}

Uart8250& ComUart(int port) {
  if (port < 1) port = 1;
  if (port > kComPorts) port = kComPorts;
  return B().com[port - 1];
}

void SetComIrqJumper(int port, int irq) {
  Uart8250& uart = ComUart(port);
  const int old = uart.Irq();
  uart.SetIrq(irq);
  RecountLine(B(), old);
  RecountLine(B(), irq);
}

void ResetBoardForTest() {
  board = nullptr;
  BoardSlot().reset();
  MakeBoard();
  interruptFlag = true;
}

}  // namespace pc
