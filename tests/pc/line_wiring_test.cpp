// Which endpoint each COM port gets from KORVEX_COM1 .. KORVEX_COM4.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "pc/idle.h"
#include "pc/line.h"
#include "pc/telnet.h"
#include "pc/video.h"
#include "tests/pc/line_peer.h"
#include "tests/support/memory_line.h"
#include "tests/support/screen.h"

namespace {

using namespace std::string_literals;

void Unwire() {
  for (int port = 1; port <= pc::kComPorts; ++port)
    unsetenv(("KORVEX_COM" + std::to_string(port)).c_str());
  pc::ResetComLinesForTest();
}

class LineWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    pc::ResetVideo();
    Unwire();
  }
  void TearDown() override { Unwire(); }

  static void Wire(int port, const std::string& value) {
    setenv(("KORVEX_COM" + std::to_string(port)).c_str(), value.c_str(), 1);
  }
  static std::string TakeAll(pc::LineEndpoint* line) {
    std::string s;
    while (line->ByteReady())
      s += static_cast<char>(line->TakeByte());
    return s;
  }
};

TEST_F(LineWiring, InheritedDescriptorIsARawLine) {
  FdPair p = MakeSocketPair();
  Wire(2, "fd:" + std::to_string(p.mine.get()));
  pc::LineEndpoint* line = pc::ComLine(2);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Describe(), "fd:" + std::to_string(p.mine.get()));
  EXPECT_EQ(pc::ComLine(2), line);  // attached once
  line->Send(0xFF);
  WriteAll(p.theirs.get(), "\xFF\xFD\x01"s);
  pc::WaitPoint(100);
  EXPECT_EQ(ReadFor(p.theirs.get(), 200), "\xFF");  // no greeting, IAC not doubled
  EXPECT_EQ(TakeAll(line), "\xFF\xFD\x01"s);
}

TEST_F(LineWiring, InheritedDescriptorWithTelnet) {
  FdPair p = MakeSocketPair();
  Wire(3, "fd:" + std::to_string(p.mine.get()) + ",telnet");
  pc::LineEndpoint* line = pc::ComLine(3);
  ASSERT_NE(line, nullptr);
  line->Send(0xFF);
  EXPECT_TRUE(line->Drain());
  pc::TelnetFilter t;
  const std::string expected = t.Greeting() + "\xFF\xFF";
  EXPECT_EQ(ReadFor(p.theirs.get(), 1000, expected.size()), expected);
}

TEST_F(LineWiring, ClosingLeavesAnInheritedDescriptorOpenAndFlushed) {
  FdPair p = MakeSocketPair();
  Wire(1, "fd:" + std::to_string(p.mine.get()));
  pc::LineEndpoint* line = pc::ComLine(1);
  ASSERT_NE(line, nullptr);
  for (char c : "last words"s)
    line->Send(static_cast<uint8_t>(c));
  pc::CloseAllLines();
  EXPECT_EQ(ReadFor(p.theirs.get(), 1000, 10), "last words");
  EXPECT_GE(fcntl(p.mine.get(), F_GETFD), 0);
}

TEST_F(LineWiring, DevicePath) {
  PtyPair pty = MakePty();
  Wire(4, pty.slavePath);
  pc::LineEndpoint* line = pc::ComLine(4);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Describe(), pty.slavePath);
  WriteAll(pty.master.get(), "r");
  pc::WaitPoint(200);
  EXPECT_EQ(TakeAll(line), "r");
}

TEST_F(LineWiring, ListenerWaitsForItsCaller) {
  const int port = FreeLoopbackPort();
  Wire(1, "tcp:127.0.0.1:" + std::to_string(port));
  Fd client;
  std::thread caller([&] {
    for (int i = 0; i < 500 && client.get() < 0; ++i) {
      client = ConnectLoopback("127.0.0.1", port);
      if (client.get() < 0) usleep(10000);
    }
  });
  pc::LineEndpoint* line = pc::ComLine(1);
  caller.join();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Describe(), "tcp:127.0.0.1:" + std::to_string(port));
  EXPECT_TRUE(ScreenShows("Waiting for a caller on 127.0.0.1:" + std::to_string(port)));
  pc::TelnetFilter t;
  const std::string greeting = t.Greeting();
  pc::WaitPoint(0);
  EXPECT_EQ(ReadFor(client.get(), 1000, greeting.size()), greeting);
}

struct BadWiring {
  const char* what;
  std::string value;
  std::string says;
};

class LineWiringRefused : public LineWiring, public ::testing::WithParamInterface<BadWiring> {};

TEST_P(LineWiringRefused, NothingIsConnectedAndTheSysopIsTold) {
  Wire(2, GetParam().value);
  EXPECT_EQ(pc::ComLine(2), nullptr);
  EXPECT_TRUE(ScreenShows("COM2: cannot use \"" + GetParam().value + "\": " + GetParam().says))
      << ScreenRow(1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineWiringRefused,
    ::testing::Values(BadWiring{"unknown", "modem", "expected stdio"},
                      BadWiring{"fd_not_a_number", "fd:x", "not a descriptor number"},
                      BadWiring{"fd_negative", "fd:-3", "not a descriptor number"},
                      BadWiring{"fd_closed", "fd:987", "Bad file descriptor"},
                      BadWiring{"fd_bad_option", "fd:0,ssh", "the only option"},
                      BadWiring{"tcp_no_port", "tcp:127.0.0.1:", "not a TCP port number"},
                      BadWiring{"tcp_port_too_big", "tcp:70000", "not a TCP port number"},
                      BadWiring{"missing_device", "/dev/nonexistent-tty", "No such file"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(LineWiring, NoneConnectsNothingEvenWithAPipeOnStandardInput) {
  Wire(2, "none");
  EXPECT_EQ(pc::ComLine(2), nullptr);
}

TEST_F(LineWiring, PortsOutsideOneToFourHaveNothing) {
  EXPECT_EQ(pc::ComLine(0), nullptr);
  EXPECT_EQ(pc::ComLine(5), nullptr);
}

TEST_F(LineWiring, TestWiringWinsAndSurvivesClosing) {
  MemoryLine memory;
  FdPair p = MakeSocketPair();
  Wire(1, "fd:" + std::to_string(p.mine.get()));
  pc::SetComLineForTest(1, &memory);
  pc::SetComLineForTest(2, nullptr);
  EXPECT_EQ(pc::ComLine(1), &memory);
  pc::CloseAllLines();
  EXPECT_EQ(pc::ComLine(1), &memory);
  EXPECT_EQ(pc::ComLine(2), nullptr);
  EXPECT_EQ(memory.drains, 0);  // the test's own endpoint is not the machine's to flush
}

// Standard input and output, swapped for pipes for the length of one test.
class StdioWiring : public LineWiring {
 protected:
  void SetUp() override {
    LineWiring::SetUp();
    savedIn = dup(0);
    savedOut = dup(1);
  }
  void TearDown() override {
    pc::ResetComLinesForTest();
    dup2(savedIn, 0);
    dup2(savedOut, 1);
    close(savedIn);
    close(savedOut);
    LineWiring::TearDown();
  }
  void UsePipes() {
    pipes = MakePipeLine();
    dup2(pipes.machineIn.get(), 0);
    dup2(pipes.machineOut.get(), 1);
    pipes.machineIn.Close();
    pipes.machineOut.Close();
  }

  int savedIn = -1, savedOut = -1;
  PipeLine pipes;
};

TEST_F(StdioWiring, NamedStdioIsStandardInputAndOutput) {
  UsePipes();
  Wire(1, "stdio");
  Wire(2, "stdio");
  pc::LineEndpoint* line = pc::ComLine(1);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(pc::ComLine(2), line);  // one line, however many ports name it
  WriteAll(pipes.callerOut.get(), "in");
  pc::WaitPoint(100);
  EXPECT_EQ(TakeAll(line), "in");
  line->Send('o');
  EXPECT_TRUE(line->Drain());
  EXPECT_EQ(ReadFor(pipes.callerIn.get(), 1000, 1), "o");
  pipes.callerOut.Close();
  pc::WaitPoint(0);
  EXPECT_FALSE(line->Carrier());
}

TEST_F(StdioWiring, UnnamedPortIsStdioWhenStandardInputIsNotATerminal) {
  UsePipes();
  pc::LineEndpoint* line = pc::ComLine(3);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Describe(), "stdio");
}

TEST_F(StdioWiring, UnnamedPortHasNothingWhenStandardInputIsATerminal) {
  PtyPair pty = MakePty();
  Fd terminal(open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_GE(terminal.get(), 0);
  dup2(terminal.get(), 0);
  EXPECT_EQ(pc::ComLine(3), nullptr);
}

}  // namespace
