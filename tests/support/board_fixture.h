// A fresh PC board for each test: the interrupt controllers and UARTs as the BIOS left them,
// every hardware vector leading nowhere, and COM1 to COM4 wired to in-memory lines.
#pragma once

#include <gtest/gtest.h>

#include "kit/serial/port.h"
#include "kit/serial/uart.h"
#include "pc/machine/board.h"
#include "pc/machine/interrupts.h"
#include "pc/machine/isa.h"
#include "pc/machine/wiring.h"
#include "tests/support/memory_line.h"

// The kit's serial layers as at program start, with the default port table loaded as start-up
// loads it.
inline void FreshPortLayer() {
  korvex::ResetUartDriver();
  korvex::ResetPortLayer();
  uint16_t bases[4];
  uint8_t irqs[4];
  korvex::PortGetDefaultTable(bases, irqs);
  korvex::PortSetTable(bases, irqs);
}

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int port = 1; port <= pc::kComPorts; ++port)
      pc::SetComLineForTest(port, &Line(port));
    pc::ResetBoardForTest();
    for (int v = 0x08; v <= 0x0F; ++v)
      pc::SetIntVec(static_cast<uint8_t>(v), pc::IgnoreInterrupt);
    for (int v = 0x70; v <= 0x77; ++v)
      pc::SetIntVec(static_cast<uint8_t>(v), pc::IgnoreInterrupt);
  }

  void TearDown() override {
    for (int port = 1; port <= pc::kComPorts; ++port)
      pc::SetComLineForTest(port, nullptr);
    pc::ResetBoardForTest();
  }

  // The line COM port `port` (1-4) is wired to.
  MemoryLine& Line(int port) { return lines_[port - 1]; }

 private:
  MemoryLine lines_[pc::kComPorts];
};
