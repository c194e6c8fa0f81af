// A port wired connect:HOST:PORT calls out to a BBS that listens for its door: the connection
// is begun when the port is opened and made at the first wait point after it, raw unless
// ",telnet" is asked; refused or unanswered, the port has no carrier and the sysop is told why.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "pc/codec/telnet.h"
#include "pc/host/clock.h"
#include "pc/host/idle.h"
#include "pc/host/tcp_connector.h"
#include "pc/machine/board.h"
#include "pc/machine/isa.h"
#include "pc/machine/uart8250.h"
#include "pc/machine/video.h"
#include "pc/machine/wiring.h"
#include "tests/pc/line_peer.h"
#include "tests/pc/wiring_fixture.h"
#include "tests/support/screen.h"
#include "tests/support/test_clock.h"

namespace {

using namespace std::string_literals;

class ConnectLine : public WiringTest {
 protected:
  // Wait points until the line has given up or the bound passed (a bound far past the
  // connector's own).
  static void WaitUntilSettled(pc::WiredLine* line, int boundMs) {
    const uint64_t end = pc::MonotonicMs() + static_cast<uint64_t>(boundMs);
    while (line->Carrier() && pc::MonotonicMs() < end)
      pc::WaitPoint(50);
  }
};

TEST_F(ConnectLine, ConnectsAtTheFirstWaitPointAfterTheOpenAndIsRaw) {
  int port = 0;
  Fd listener = ListenLoopback("127.0.0.1", port);
  ASSERT_GE(listener.get(), 0);
  Wire(1, "connect:127.0.0.1:" + std::to_string(port));
  pc::WiredLine* line = pc::ComLine(1);
  ASSERT_NE(line, nullptr);
  ASSERT_TRUE(line->Open());
  EXPECT_TRUE(line->Carrier());  // up from the open, as a modem that has dialled
  line->Send(0xFF);
  for (char c : "early"s)
    line->Send(static_cast<uint8_t>(c));
  pc::WaitPoint(0);  // the connection is made here
  Fd bbs = AcceptWithin(listener.get(), 5000);
  ASSERT_GE(bbs.get(), 0);
  EXPECT_EQ(line->Describe(), "connect:127.0.0.1:" + std::to_string(port));
  pc::WaitPoint(0);
  // No telnet greeting, IAC not doubled: the bytes as the program sent them.
  EXPECT_EQ(ReadFor(bbs.get(), 2000, 6),
            "\xFF"
            "early"s);
  WriteAll(bbs.get(), "\xFF\xFB\x01k"s);
  for (int i = 0; i < 50 && !line->ByteReady(); ++i)
    pc::WaitPoint(20);
  EXPECT_EQ(TakeAll(line), "\xFF\xFB\x01k"s);
  EXPECT_TRUE(line->Carrier());
  bbs.Close();  // the BBS hangs up
  for (int i = 0; i < 50 && line->Carrier(); ++i)
    pc::WaitPoint(20);
  EXPECT_FALSE(line->Carrier());
}

TEST_F(ConnectLine, TelnetWhenAsked) {
  int port = 0;
  Fd listener = ListenLoopback("127.0.0.1", port);
  ASSERT_GE(listener.get(), 0);
  Wire(2, "CONNECT:127.0.0.1:" + std::to_string(port) + ",Telnet");
  pc::WiredLine* line = pc::ComLine(2);
  ASSERT_NE(line, nullptr);
  ASSERT_TRUE(line->Open());
  line->Send(0xFF);
  pc::WaitPoint(0);
  Fd bbs = AcceptWithin(listener.get(), 5000);
  ASSERT_GE(bbs.get(), 0);
  EXPECT_TRUE(line->Drain());
  pc::TelnetFilter t;
  const std::string expected = t.Greeting() + "\xFF\xFF";
  EXPECT_EQ(ReadFor(bbs.get(), 2000, expected.size()), expected);
  EXPECT_EQ(line->Describe(), "connect:127.0.0.1:" + std::to_string(port) + ",telnet");
}

TEST_F(ConnectLine, Ipv6LoopbackInBrackets) {
  int port = 0;
  Fd listener = ListenLoopback("::1", port);
  if (listener.get() < 0) GTEST_SKIP() << "no IPv6 loopback here";
  Wire(1, "connect:[::1]:" + std::to_string(port));
  pc::WiredLine* line = pc::ComLine(1);
  ASSERT_NE(line, nullptr);
  ASSERT_TRUE(line->Open());
  line->Send('6');
  pc::WaitPoint(0);
  Fd bbs = AcceptWithin(listener.get(), 5000);
  ASSERT_GE(bbs.get(), 0);
  pc::WaitPoint(0);
  EXPECT_EQ(ReadFor(bbs.get(), 2000, 1), "6");
  EXPECT_EQ(line->Describe(), "connect:[::1]:" + std::to_string(port));
}

TEST_F(ConnectLine, RefusedIsNoCarrierAndTheSysopIsTold) {
  const int port = FreeLoopbackPort();  // nobody listens there
  Wire(1, "connect:127.0.0.1:" + std::to_string(port));
  pc::WiredLine* line = pc::ComLine(1);
  ASSERT_NE(line, nullptr);
  ASSERT_TRUE(line->Open());
  line->Send('x');
  WaitUntilSettled(line, 15000);
  EXPECT_FALSE(line->Carrier());
  EXPECT_TRUE(ScreenShows("COM1: cannot connect to 127.0.0.1:" + std::to_string(port) +
                          ": Connection refused"))
      << ScreenRow(1) << "\n"
      << ScreenRow(2);
  EXPECT_FALSE(line->Drain());
}

TEST_F(ConnectLine, ANameThatCannotBeResolvedIsReportedAtTheOpen) {
  Wire(1, "connect:no-such-host.invalid:23");
  pc::WiredLine* line = pc::ComLine(1);
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(line->Open());
  EXPECT_FALSE(line->Carrier());
  EXPECT_TRUE(ScreenShows("COM1: cannot use \"connect:no-such-host.invalid:23\""));
}

TEST_F(ConnectLine, NeverWaitsInsideARegisterAccess) {
  int port = 0;
  Fd listener = ListenLoopback("127.0.0.1", port, 0);
  ASSERT_GE(listener.get(), 0);
  // The backlog is full: a further connection is left unanswered.
  Fd filler = ConnectLoopback("127.0.0.1", port);
  ASSERT_GE(filler.get(), 0);
  Wire(2, "connect:127.0.0.1:" + std::to_string(port));
  pc::ResetBoardForTest();
  const uint64_t before = pc::MonotonicMs();
  const uint8_t msr = pc::InPort(0x2F8 + 6);
  pc::OutPort(0x2F8, 'A');
  // Generous: only a wait for the connection inside the access would take this long.
  EXPECT_LT(pc::MonotonicMs() - before, 5000u) << "the register access waited";
  EXPECT_NE(msr & pc::MsrDcd, 0);
  pc::ResetBoardForTest();
}

// The door's own bound of ten seconds, on the test's clock: a BBS whose backlog is full never
// answers; the connector keeps trying to the last millisecond and gives up then, with the
// reason the port tells the sysop. No time passes but the test's.
TEST(TcpConnector, AConnectionNobodyAnswersGivesUpAfterTenSeconds) {
  int port = 0;
  Fd listener = ListenLoopback("127.0.0.1", port, 0);
  ASSERT_GE(listener.get(), 0);
  Fd filler = ConnectLoopback("127.0.0.1", port);  // the backlog is full from here on
  ASSERT_GE(filler.get(), 0);
  TestClock clock;
  pc::TcpConnector c;
  std::string error;
  ASSERT_TRUE(c.Start("127.0.0.1", std::to_string(port), error)) << error;
  pc::WaitPoint(0);
  clock.Advance(9999);
  pc::WaitPoint(0);
  EXPECT_TRUE(c.Connecting()) << "gave up before the ten seconds: " << c.Error();
  clock.Advance(1);
  pc::WaitPoint(0);
  EXPECT_TRUE(c.Failed());
  EXPECT_EQ(c.Error(), "no answer within 10 s");
  EXPECT_EQ(c.TakeSocket(), -1);
  EXPECT_EQ(clock.Elapsed(), 10000u);
}

// The connector itself, with a short bound: a connection that nobody answers gives up.
TEST(TcpConnector, AnUnansweredConnectionGivesUpAtItsBound) {
  int port = 0;
  Fd listener = ListenLoopback("127.0.0.1", port, 0);
  ASSERT_GE(listener.get(), 0);
  Fd filler = ConnectLoopback("127.0.0.1", port);
  ASSERT_GE(filler.get(), 0);
  pc::TcpConnector c;
  std::string error;
  ASSERT_TRUE(c.Start("127.0.0.1", std::to_string(port), error, 300)) << error;
  const uint64_t end = pc::MonotonicMs() + 10000;
  while (c.Connecting() && pc::MonotonicMs() < end)
    pc::WaitPoint(-1);  // the connector's timer ends the wait
  EXPECT_TRUE(c.Failed());
  EXPECT_EQ(c.Error(), "no answer within 300 ms");
  EXPECT_EQ(c.TakeSocket(), -1);
}

TEST(TcpConnector, TriesTheNextAddressOfAName) {
  // localhost may give ::1 first; a listener on 127.0.0.1 alone must still be reached.
  int port = 0;
  Fd listener = ListenLoopback("127.0.0.1", port);
  ASSERT_GE(listener.get(), 0);
  pc::TcpConnector c;
  std::string error;
  ASSERT_TRUE(c.Start("localhost", std::to_string(port), error)) << error;
  const uint64_t end = pc::MonotonicMs() + 10000;
  while (c.Connecting() && pc::MonotonicMs() < end)
    pc::WaitPoint(-1);
  ASSERT_TRUE(c.Connected()) << c.Error();
  EXPECT_EQ(c.Address(), "127.0.0.1:" + std::to_string(port));
  const int fd = c.TakeSocket();
  EXPECT_GE(fd, 0);
  close(fd);
}

}  // namespace
