// The fixture of the tests that wire the machine's COM ports through KORVEX_COMn: every test
// starts and ends with no port wired and the lines built anew.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <csignal>
#include <string>

#include "pc/machine/uart8250.h"
#include "pc/machine/video.h"
#include "pc/machine/wiring.h"

class WiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);
    pc::ResetVideo();
    Unwire();
  }
  void TearDown() override { Unwire(); }

  // Sets the variable and builds the machine's lines anew from it.
  static void Wire(int port, const std::string& value) {
    setenv(("KORVEX_COM" + std::to_string(port)).c_str(), value.c_str(), 1);
    pc::ResetComLinesForTest();
  }
  static void Unwire() {
    for (int port = 1; port <= pc::kComPorts; ++port)
      unsetenv(("KORVEX_COM" + std::to_string(port)).c_str());
    pc::ResetComLinesForTest();
  }
};
