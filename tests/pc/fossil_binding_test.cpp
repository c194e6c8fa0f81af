// The kit's FOSSIL binding and port layer over our driver: a caller on a socketpair handed to
// the door as an inherited descriptor.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "kit/serial/fossil.h"
#include "kit/serial/port.h"
#include "pc/host/idle.h"
#include "pc/machine/interrupts.h"
#include "pc/machine/wiring.h"
#include "tests/pc/line_peer.h"

using namespace korvex;

namespace {

class FossilBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    pc::InstallBiosServices();
    ResetPortLayer();
    p = MakeSocketPair();
    // The wiring is read when the machine's lines are built.
    setenv("KORVEX_COM2", ("fd:" + std::to_string(p.mine.get())).c_str(), 1);
    pc::ResetComLinesForTest();
  }
  void TearDown() override {
    unsetenv("KORVEX_COM2");
    pc::ResetComLinesForTest();
    ResetPortLayer();
  }

  FdPair p;
};

TEST_F(FossilBinding, CarriesBytesBothWays) {
  PortUseFossil();
  PortOpen(2);
  ASSERT_TRUE(PortReady);
  PortSetSpeed(38400);
  EXPECT_TRUE(PortCarrier());

  for (char c : std::string("Hello, caller\r\n"))
    PortSendByte(static_cast<uint8_t>(c));
  PortDrain();
  EXPECT_EQ(ReadFor(p.theirs.get(), 1000, 15), "Hello, caller\r\n");

  WriteAll(p.theirs.get(), "Y");
  EXPECT_FALSE(PortByteWaiting());  // it arrives at the next wait point
  pc::WaitPoint(200);
  ASSERT_TRUE(PortByteWaiting());
  EXPECT_EQ(PortReceiveByte(), 'Y');
  EXPECT_FALSE(PortByteWaiting());
  EXPECT_EQ(PortReceiveByte(), 0);

  p.theirs.Close();
  pc::WaitPoint(0);
  EXPECT_FALSE(PortCarrier());
  PortClose(2);
}

TEST_F(FossilBinding, PortNobodyIsOnIsNotReady) {
  PortUseFossil();
  for (int port = 1; port <= pc::kComPorts; ++port)
    if (port != 2) pc::SetComLineForTest(port, nullptr);
  PortOpen(1);
  EXPECT_FALSE(PortReady);
  EXPECT_FALSE(PortCarrier());
  PortOpen(0);  // FossilPort FFFFh
  EXPECT_FALSE(PortReady);
  EXPECT_FALSE(FossilCarrier());
}

}  // namespace
