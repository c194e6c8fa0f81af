/*
 * Drives a listening TCP socket, and the telnet line built on it, over real loopback connections.
 * The first tests use the listener alone: Listen binds, Port and Address tell what was bound, and
 * WaitForCaller hands back one connected descriptor. The ListenedLine tests go through
 * ListenForCaller instead; they hold the caller's end in client and the program's end in line, and
 * call pc::WaitPoint to let bytes and hangups get across.
 */
#include "pc/host/tcp_listener.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

#include "pc/host/idle.h"
#include "pc/host/signals.h"
#include "pc/machine/video.h"
#include "tests/pc/line_peer.h"
#include "tests/support/halt_trap.h"

namespace {

using namespace std::string_literals;

class TcpListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Writing to a socket whose peer has gone raises SIGPIPE, which by default ends the process;
    // ignored, the write just fails with EPIPE.
    signal(SIGPIPE, SIG_IGN);
    pc::ResetVideo();
  }

  static std::string Greeting() {
    pc::TelnetFilter t;
    return t.Greeting();
  }
};

TEST_F(TcpListenerTest, ListensOnLoopbackUnlessAHostIsNamed) {
  pc::TcpListener listener;
  std::string error;
  ASSERT_TRUE(listener.Listen("", "0", error)) << error;
  // Port 0 asks the system for any free port, so Port must give the one really bound, not the 0
  // passed in.
  EXPECT_GT(listener.Port(), 0);
  EXPECT_EQ(listener.Address(), "127.0.0.1:" + std::to_string(listener.Port()));
}

TEST_F(TcpListenerTest, NamedIpv6HostInBrackets) {
  pc::TcpListener listener;
  std::string error;
  if (!listener.Listen("[::1]", "0", error)) GTEST_SKIP() << "no IPv6 loopback: " << error;
  EXPECT_EQ(listener.Address(), "[::1]:" + std::to_string(listener.Port()));
}

TEST_F(TcpListenerTest, AHostThatCannotBeHadIsReported) {
  pc::TcpListener listener;
  std::string error;
  // The top-level domain .invalid is reserved and never resolves.
  EXPECT_FALSE(listener.Listen("no-such-host.invalid", "0", error));
  EXPECT_FALSE(error.empty());
}

TEST_F(TcpListenerTest, TakesOneCallerAndStopsListening) {
  pc::TcpListener listener;
  std::string error;
  ASSERT_TRUE(listener.Listen("", "0", error)) << error;
  const int port = listener.Port();
  Fd client = ConnectLoopback("127.0.0.1", port);  // completes in the backlog
  ASSERT_GE(client.get(), 0);
  Fd caller(listener.WaitForCaller());
  ASSERT_GE(caller.get(), 0);
  EXPECT_LT(ConnectLoopback("127.0.0.1", port).get(), 0);  // refused: one caller only
  WriteAll(client.get(), "ping");
  EXPECT_EQ(ReadFor(caller.get(), 1000, 4), "ping");
}

TEST_F(TcpListenerTest, ABreakWhileWaitingEndsTheProgram) {
  pc::TcpListener listener;
  std::string error;
  ASSERT_TRUE(listener.Listen("", "0", error)) << error;
  pc::RequestBreak(SIGINT);
  // The break is already pending when the wait begins, so the wait has to notice it without a new
  // signal. The exit code follows the shell's convention: 128 + 2 = 130 for SIGINT.
  EXPECT_EQ(ExitCodeOf([&] { listener.WaitForCaller(); }), 128 + SIGINT);
}

// The whole wiring in one thread: a caller that connects before the wait is taken at once.
class ListenedLine : public TcpListenerTest {
 protected:
  // ListenForCaller returns only once somebody has called, so a second thread does the calling.
  // The port is picked beforehand because that thread must know it, and it retries up to 500
  // times, 10 ms apart, as the listener may not be up yet.
  void SetUp() override {
    TcpListenerTest::SetUp();
    const int port = FreeLoopbackPort();
    std::thread connector([&] {
      for (int i = 0; i < 500 && client.get() < 0; ++i) {
        client = ConnectLoopback("127.0.0.1", port);
        if (client.get() < 0) usleep(10000);
      }
    });
    std::string error;
    line = pc::ListenForCaller("127.0.0.1", std::to_string(port), error);
    // Joined before the first assertion: the thread writes client, and leaving early with it still
    // joinable would end the process.
    connector.join();
    ASSERT_TRUE(line) << error;
    ASSERT_GE(client.get(), 0);
    where = "127.0.0.1:" + std::to_string(port);
  }

  std::string TakeAll() {
    std::string s;
    while (line->ByteReady())
      s += static_cast<char>(line->TakeByte());
    return s;
  }

  Fd client;
  std::unique_ptr<pc::FdLine> line;
  std::string where;
};

TEST_F(ListenedLine, TellsTheSysopWhereItWaits) {
  EXPECT_TRUE(ScreenShows("Waiting for a caller on " + where));
  EXPECT_EQ(line->Describe(), "tcp:" + where);
}

TEST_F(ListenedLine, SpeaksTelnetToTheCaller) {
  pc::WaitPoint(0);
  const std::string greeting = Greeting();
  EXPECT_EQ(ReadFor(client.get(), 1000, greeting.size()), greeting);
  // What a stock client answers, then a line typed in its NVT mode.
  WriteAll(client.get(), "\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x03\xFF\xFB\x18hi\r\n\xFF\xFF"s);
  pc::WaitPoint(200);
  EXPECT_EQ(TakeAll(), "hi\r\xFF");
  line->Send('A');
  line->Send(0xFF);
  EXPECT_TRUE(line->Drain());
  // The greeting was read above, so this is what came after it. Of the client's four commands only
  // WILL 18h gets a reply, a DONT; the others answer offers made in the greeting. The FF sent as
  // data goes out doubled.
  EXPECT_EQ(ReadFor(client.get(), 200),
            "\xFF\xFE\x18"
            "A\xFF\xFF");
}

TEST_F(ListenedLine, CallerHangingUpDropsCarrier) {
  client.Close();
  for (int i = 0; i < 10 && line->Carrier(); ++i)
    pc::WaitPoint(50);
  EXPECT_FALSE(line->Carrier());
}

TEST_F(ListenedLine, ResetConnectionDropsCarrier) {
  linger hard{1, 0};  // close with a reset instead of a goodbye
  setsockopt(client.get(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  client.Close();
  for (int i = 0; i < 10 && line->Carrier(); ++i)
    pc::WaitPoint(50);
  EXPECT_FALSE(line->Carrier());
}

}  // namespace
