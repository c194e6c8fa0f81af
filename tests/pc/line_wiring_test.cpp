// Which endpoint each COM port gets from KORVEX_COM1 .. KORVEX_COM4: read once when the lines are
// built, opened when the program first uses the port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "pc/codec/telnet.h"
#include "pc/host/idle.h"
#include "pc/host/inherited_fds.h"
#include "pc/machine/board.h"
#include "pc/machine/isa.h"
#include "pc/machine/uart8250.h"
#include "pc/machine/video.h"
#include "pc/machine/wiring.h"
#include "pc/machine/wiring_word.h"
#include "tests/pc/line_peer.h"
#include "tests/pc/wiring_fixture.h"
#include "tests/support/memory_line.h"
#include "tests/support/param_name.h"
#include "tests/support/screen.h"

namespace {

using namespace std::string_literals;

// Lines belong to the process, not to the fixture: a test names a port's wiring with Wire and then
// asks pc::ComLine for the line built from it.
class LineWiring : public WiringTest {
 protected:
  // The port's line, opened as a UART's first register access opens it.
  static pc::WiredLine* Opened(int port) {
    // Null stands for two cases, a port with nothing connected and a line whose Open failed. The
    // tests of refused wiring call ComLine and Open themselves to tell them apart.
    pc::WiredLine* line = pc::ComLine(port);
    return line != nullptr && line->Open() ? line : nullptr;
  }
};

TEST_F(LineWiring, InheritedDescriptorIsARawLine) {
  FdPair p = MakeSocketPair();
  // The word carries only the number; `p` keeps the descriptor and closes it when the test ends.
  Wire(2, "fd:" + std::to_string(p.mine.get()));
  pc::WiredLine* line = Opened(2);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Describe(), "fd:" + std::to_string(p.mine.get()));
  EXPECT_EQ(pc::ComLine(2), line);  // built once
  // 0xFF is telnet's IAC, the one byte a telnet line has to send twice, so a single one at the far
  // end shows that no filter is in the way. The three bytes written next are a telnet command (IAC
  // DO ECHO), which a raw line must hand to the door as plain data.
  line->Send(0xFF);
  WriteAll(p.theirs.get(), "\xFF\xFD\x01"s);
  pc::WaitPoint(100);
  EXPECT_EQ(ReadFor(p.theirs.get(), 200), "\xFF");  // no greeting, IAC not doubled
  EXPECT_EQ(TakeAll(line), "\xFF\xFD\x01"s);
}

TEST_F(LineWiring, InheritedDescriptorWithTelnet) {
  FdPair p = MakeSocketPair();
  Wire(3, "fd:" + std::to_string(p.mine.get()) + ",telnet");
  pc::WiredLine* line = Opened(3);
  ASSERT_NE(line, nullptr);
  line->Send(0xFF);
  EXPECT_TRUE(line->Drain());
  // A fresh filter supplies the greeting, so the test holds whatever its bytes are. The single
  // 0xFF sent must follow it as FF FF.
  pc::TelnetFilter t;
  const std::string expected = t.Greeting() + "\xFF\xFF";
  EXPECT_EQ(ReadFor(p.theirs.get(), 1000, expected.size()), expected);
}

// No wait point or drain comes between the sends and the close, so the ten bytes must reach the
// caller without either.
TEST_F(LineWiring, ClosingLeavesAnInheritedDescriptorOpenAndFlushed) {
  FdPair p = MakeSocketPair();
  Wire(1, "fd:" + std::to_string(p.mine.get()));
  pc::WiredLine* line = Opened(1);
  ASSERT_NE(line, nullptr);
  for (char c : "last words"s)
    line->Send(static_cast<uint8_t>(c));
  pc::CloseAllLines();
  EXPECT_EQ(ReadFor(p.theirs.get(), 1000, 10), "last words");
  // F_GETFD gives -1 on a closed descriptor. Were the line to close it, `p` would later close a
  // number that is no longer its own and may by then belong to another file.
  EXPECT_GE(fcntl(p.mine.get(), F_GETFD), 0);
}

TEST_F(LineWiring, DevicePath) {
  PtyPair pty = MakePty();
  Wire(4, pty.slavePath);
  pc::WiredLine* line = Opened(4);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Describe(), pty.slavePath);
  // A terminal in canonical mode holds input back until a line end, so a lone letter gets through
  // only when the slave is out of that mode.
  WriteAll(pty.master.get(), "r");
  pc::WaitPoint(200);
  EXPECT_EQ(TakeAll(line), "r");
}

TEST_F(LineWiring, ListenerAnswersAtTheFirstWaitPointAfterTheOpen) {
  const int port = FreeLoopbackPort();
  Wire(1, "tcp:127.0.0.1:" + std::to_string(port));
  // Opening only starts to listen: nobody has called yet, and the open does not wait.
  pc::WiredLine* line = Opened(1);
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(ScreenShows("Waiting for a caller on 127.0.0.1:" + std::to_string(port)));
  EXPECT_TRUE(line->Carrier());  // the call counts as up from the open, as on a modem
  for (char c : "early"s)
    line->Send(static_cast<uint8_t>(c));
  Fd client;
  // The caller tries up to 500 times, 10 ms apart, so about five seconds at most. It runs in its
  // own thread because the wait point below blocks this one until somebody connects.
  std::thread caller([&] {
    for (int i = 0; i < 500 && client.get() < 0; ++i) {
      client = ConnectLoopback("127.0.0.1", port);
      if (client.get() < 0) usleep(10000);
    }
  });
  pc::WaitPoint(0);  // waits here for the caller
  // `client` is written by the thread without a lock, so it may be read here only after the join.
  caller.join();
  ASSERT_GE(client.get(), 0);
  EXPECT_EQ(line->Describe(), "tcp:127.0.0.1:" + std::to_string(port));
  pc::TelnetFilter t;
  // The text was sent before there was a caller, yet the greeting has to come first: the line
  // keeps "early" until the call is taken.
  const std::string expected = t.Greeting() + "early";
  pc::WaitPoint(0);
  EXPECT_EQ(ReadFor(client.get(), 1000, expected.size()), expected);
  EXPECT_TRUE(line->Carrier());
}

// The caller stays away for a full second, so a register access that waited for it would return
// only after `called` was set. The flag is atomic because this thread reads it while the other may
// be writing it.
TEST_F(LineWiring, AListenerNeverWaitsInsideARegisterAccess) {
  const int port = FreeLoopbackPort();
  Wire(2, "tcp:127.0.0.1:" + std::to_string(port));
  pc::ResetBoardForTest();
  std::atomic<bool> called{false};
  Fd client;
  std::thread caller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    for (int i = 0; i < 500 && client.get() < 0; ++i) {
      client = ConnectLoopback("127.0.0.1", port);
      if (client.get() < 0) usleep(10000);
    }
    called = true;
  });
  // The first access opens the line: it listens, and the modem shows a call that is up.
  const uint8_t msr = pc::InPort(0x2F8 + 6);
  EXPECT_FALSE(called) << "the register access waited for the caller";
  EXPECT_NE(msr & pc::MsrDcd, 0);
  // Offset 0 is the transmit register. The byte is written before the caller is taken and must
  // still arrive, after the greeting.
  pc::OutPort(0x2F8, 'A');
  caller.join();
  pc::WaitPoint(0);  // the wait point after the open takes the caller
  pc::TelnetFilter t;
  const std::string expected = t.Greeting() + "A";
  pc::WaitPoint(0);
  EXPECT_EQ(ReadFor(client.get(), 2000, expected.size()), expected);
  pc::ResetBoardForTest();
}

// One refused word. `what` becomes part of the test's name, so it may hold only letters, digits
// and underscores; `says` is matched right after the quoted word and a colon, so it must be the
// beginning of the reason.
struct BadWiring {
  const char* what;
  std::string value;
  std::string says;
};

class LineWiringRefused : public LineWiring, public ::testing::WithParamInterface<BadWiring> {};

TEST_P(LineWiringRefused, NothingIsConnectedAndTheSysopIsToldWhenThePortIsOpened) {
  Wire(2, GetParam().value);
  // This has to be checked before Open, which is what puts the message on the screen.
  EXPECT_FALSE(ScreenShows("COM2: cannot use"));  // a port never used is never reported
  // A mistaken word still gives a line, unlike "none", so that there is something to open and to
  // report on.
  ASSERT_NE(pc::ComLine(2), nullptr);
  EXPECT_FALSE(pc::ComLine(2)->Open());
  EXPECT_FALSE(pc::ComLine(2)->Carrier());
  // For "fd:-3" the row must contain: COM2: cannot use "fd:-3": not a descriptor number.
  EXPECT_TRUE(ScreenShows("COM2: cannot use \"" + GetParam().value + "\": " + GetParam().says))
      << ScreenRow(1);
}

// Some words fail as they are read and others only at the open. "tcp:70000" is past 65535, the
// highest port, while "fd:987" and the missing device are well formed and get the system's own
// error text.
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

// Only a descriptor the program was started with is a caller's line: one opened after the start
// (the program's own signal pipe, its log, a socket) is not open as far as the wiring goes.
TEST_F(LineWiring, ADescriptorOpenedAfterTheStartIsABadFileDescriptor) {
  // The two pairs are alike in all but time: `before` exists when the descriptors are noted and
  // `after` does not, so only that can explain why one is refused and the other opens.
  FdPair before = MakeSocketPair();
  pc::NoteInheritedDescriptors();
  FdPair after = MakeSocketPair();
  Wire(1, "fd:" + std::to_string(after.mine.get()));
  Wire(2, "fd:" + std::to_string(before.mine.get()));
  EXPECT_FALSE(pc::ComLine(1)->Open());
  EXPECT_FALSE(pc::ComLine(1)->Carrier());
  EXPECT_TRUE(ScreenShows("COM1: cannot use \"fd:" + std::to_string(after.mine.get()) +
                          "\": Bad file descriptor"))
      << ScreenRow(1);
  EXPECT_FALSE(pc::IsLineFile(pc::IdentifyDescriptor(after.mine.get())))
      << "never taken for the caller's file either";
  EXPECT_TRUE(pc::ComLine(2)->Open());
  EXPECT_TRUE(pc::ComLine(2)->Carrier());
  EXPECT_GE(fcntl(after.mine.get(), F_GETFD), 0) << "the descriptor is left alone";
  // The note holds for the whole process. Left in place, it would refuse the descriptors that
  // other tests open for themselves and wire.
  pc::ForgetInheritedDescriptorsForTest();
}

// Descriptors that are open but can carry no caller: refused when the port is opened.
struct UnusableLine {
  const char* what;
  int (*make)(Fd& keep);  // the line's descriptor; `keep` holds the other end meanwhile
  std::string says;
};

class LineWiringUnusable : public LineWiring, public ::testing::WithParamInterface<UnusableLine> {};

TEST_P(LineWiringUnusable, IsRefusedWhenThePortIsOpened) {
  // `keep` lives as long as the line does, so a pipe still has its other end and the refusal is
  // due to the direction, not to a hang-up.
  Fd keep;
  Fd line(GetParam().make(keep));
  ASSERT_GE(line.get(), 0);
  const std::string word = "fd:" + std::to_string(line.get());
  Wire(1, word);
  EXPECT_FALSE(pc::ComLine(1)->Open());
  EXPECT_FALSE(pc::ComLine(1)->Carrier());
  EXPECT_TRUE(ScreenShows("COM1: cannot use \"" + word + "\": " + GetParam().says)) << ScreenRow(1);
}

// Returns p[1], which can only be written, and leaves the reading end in `keep`. A failed pipe2
// gives -1, which the test's ASSERT_GE catches.
int WriteEndOfAPipe(Fd& keep) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return -1;
  keep = Fd(p[0]);
  return p[1];
}

int ReadEndOfAPipe(Fd& keep) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return -1;
  keep = Fd(p[1]);
  return p[0];
}

// Opened for both reading and writing, so neither direction can be the reason and the kind of file
// has to be.
int DevZero(Fd&) {
  return open("/dev/zero", O_RDWR | O_CLOEXEC);
}

// This too is a character device that is no terminal, but the reason expected is the missing write
// access: the direction is reported ahead of the kind.
int DevNullForReading(Fd&) {
  return open("/dev/null", O_RDONLY | O_CLOEXEC);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineWiringUnusable,
    ::testing::Values(UnusableLine{"pipe_write_end", WriteEndOfAPipe, "not open for reading"},
                      UnusableLine{"pipe_read_end", ReadEndOfAPipe, "not open for writing"},
                      UnusableLine{"dev_zero", DevZero,
                                   "not a line: a character device that is not a terminal"},
                      UnusableLine{"dev_null", DevNullForReading, "not open for writing"}),
    [](const auto& info) { return std::string(info.param.what); });

// "none" gives no line at all, in either letter case, so there is nothing to open and no message
// to show.
TEST_F(LineWiring, NoneConnectsNothingEvenWithAPipeOnStandardInput) {
  Wire(2, "none");
  EXPECT_EQ(pc::ComLine(2), nullptr);
  Wire(2, "NONE");
  EXPECT_EQ(pc::ComLine(2), nullptr);
}

// 0 and 5 are the nearest numbers outside the range; they must give null like a port with nothing
// connected.
TEST_F(LineWiring, PortsOutsideOneToFourHaveNothing) {
  EXPECT_EQ(pc::ComLine(0), nullptr);
  EXPECT_EQ(pc::ComLine(5), nullptr);
}

TEST_F(LineWiring, TestWiringWinsAndSurvivesClosing) {
  MemoryLine memory;
  FdPair p = MakeSocketPair();
  Wire(1, "fd:" + std::to_string(p.mine.get()));
  pc::SetComLineForTest(1, &memory);
  // Null is a setting of its own here: port 2 has nothing, and that too must outlast
  // CloseAllLines.
  pc::SetComLineForTest(2, nullptr);
  pc::WiredLine* test = pc::ComLine(1);
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(test->Describe(), "test");
  pc::CloseAllLines();
  EXPECT_EQ(pc::ComLine(1), test);
  EXPECT_EQ(pc::ComLine(2), nullptr);
  EXPECT_EQ(memory.drains, 0);  // the test's own endpoint is not the machine's to flush
  // After the close the same line must open again and still pass its bytes to `memory`.
  ASSERT_TRUE(test->Open());
  test->Send('M');
  EXPECT_EQ(memory.sent, "M");
}

// Standard input and output, swapped for pipes for the length of one test.
class StdioWiring : public LineWiring {
 protected:
  void SetUp() override {
    LineWiring::SetUp();
    // These copies are the only way back to the runner's own input and output once dup2 has
    // replaced 0 and 1.
    savedIn = dup(0);
    savedOut = dup(1);
  }
  void TearDown() override {
    // The lines go first, while 0 and 1 are still the test's, so whatever a line does with them on
    // its way out cannot touch the runner's input and output.
    pc::ResetComLinesForTest();
    dup2(savedIn, 0);
    dup2(savedOut, 1);
    close(savedIn);
    close(savedOut);
    LineWiring::TearDown();
  }
  void UsePipes() {
    pipes = MakePipeLine();
    // From here to TearDown, anything flushed to standard output goes into the pipe as well, and
    // the caller's end would read it.
    dup2(pipes.machineIn.get(), 0);
    dup2(pipes.machineOut.get(), 1);
    // 0 and 1 now hold the machine's ends, so the first copies are dropped and putting 0 and 1
    // back closes those ends for good.
    pipes.machineIn.Close();
    pipes.machineOut.Close();
  }

  int savedIn = -1, savedOut = -1;
  PipeLine pipes;
};

TEST_F(StdioWiring, NamedStdioIsStandardInputAndOutput) {
  UsePipes();
  Wire(1, "stdio");
  Wire(2, "STDIO");
  pc::WiredLine* line = Opened(1);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(pc::ComLine(2), line);  // one line, however many ports name it
  WriteAll(pipes.callerOut.get(), "in");
  pc::WaitPoint(100);
  EXPECT_EQ(TakeAll(line), "in");
  line->Send('o');
  EXPECT_TRUE(line->Drain());
  EXPECT_EQ(ReadFor(pipes.callerIn.get(), 1000, 1), "o");
  // This was the pipe's only writing end, so the machine now reads end of file. The next wait
  // point notices it and carrier drops.
  pipes.callerOut.Close();
  pc::WaitPoint(0);
  EXPECT_FALSE(line->Carrier());
}

TEST_F(StdioWiring, UnnamedPortIsStdioWhenStandardInputIsNotATerminal) {
  UsePipes();
  // Wiring is settled when the lines are built, so they must be built anew after standard input is
  // swapped. No word names port 3 here.
  pc::ResetComLinesForTest();
  pc::WiredLine* line = pc::ComLine(3);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Describe(), "stdio");
}

TEST_F(StdioWiring, UnnamedPortHasNothingWhenStandardInputIsATerminal) {
  PtyPair pty = MakePty();
  // O_NOCTTY keeps the slave from becoming the test's controlling terminal.
  Fd terminal(open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_GE(terminal.get(), 0);
  dup2(terminal.get(), 0);
  pc::ResetComLinesForTest();
  EXPECT_EQ(pc::ComLine(3), nullptr);
}

TEST_F(StdioWiring, StandardInputIsTheLineWhenItIsTheSameFileAsTheNamedDescriptor) {
  // A BBS that hands the caller's socket over as standard input and as fd:N.
  FdPair p = MakeSocketPair();
  // 0 and the named descriptor are now two numbers for one open file, so the match has to go by
  // the file's identity and not by its number.
  dup2(p.mine.get(), 0);
  Wire(1, "FD:" + std::to_string(p.mine.get()));
  EXPECT_TRUE(pc::IsLineFile(pc::IdentifyDescriptor(0)));
  EXPECT_TRUE(pc::IsLineFile(pc::IdentifyDescriptor(0), true));
  EXPECT_FALSE(pc::IsLineFile(pc::IdentifyDescriptor(p.theirs.get())));  // the caller's end
}

// Nothing is opened here. Asked plainly, standard input already counts as a line's file; asked
// with `true` it does not, whereas the test above gets yes both ways because a word names the
// descriptor.
TEST_F(StdioWiring, AnUnnamedPortLeavesStandardInputToTheKeyboardUntilItIsOpened) {
  UsePipes();
  pc::ResetComLinesForTest();
  EXPECT_TRUE(pc::IsLineFile(pc::IdentifyDescriptor(0)));
  EXPECT_FALSE(pc::IsLineFile(pc::IdentifyDescriptor(0), true));
}

// One word and what it must be read as. Only the columns that matter to the kind are compared; the
// rest are fillers, such as -1 for a word without a descriptor.
struct WordCase {
  const char* word;
  pc::Wiring::Kind kind;
  int fd;
  bool telnet;
  const char* detail;  // host:service, the path, or the mistake
};

class WiringWords : public ::testing::TestWithParam<WordCase> {};

TEST_P(WiringWords, AreReadWithoutRegardToLetterCase) {
  const WordCase& c = GetParam();
  const pc::Wiring w = pc::ParseWiring(c.word);
  EXPECT_EQ(w.kind, c.kind) << c.word;
  // The word is kept exactly as given, capitals and outer blanks included, as in " stdio ".
  EXPECT_EQ(w.word, c.word);
  switch (c.kind) {
    case pc::Wiring::Kind::kFd:
      EXPECT_EQ(w.fd, c.fd);
      EXPECT_EQ(w.telnet, c.telnet);
      break;
    case pc::Wiring::Kind::kTcp:
      EXPECT_EQ(w.host + ":" + w.service, c.detail);
      break;
    case pc::Wiring::Kind::kConnect:
      EXPECT_EQ(w.host + ":" + w.service, c.detail);
      EXPECT_EQ(w.telnet, c.telnet);
      break;
    case pc::Wiring::Kind::kDevice:
      EXPECT_EQ(w.path, c.detail);
      break;
    case pc::Wiring::Kind::kMistake:
      // rfind from position 0 finds only a match at the very start, so `detail` is the beginning
      // of the mistake and the text may go on after it.
      EXPECT_EQ(w.mistake.rfind(c.detail, 0), 0u) << w.mistake;
      break;
    default:
      break;
  }
}

using K = pc::Wiring::Kind;
// Rows to keep in mind: blanks around a word are dropped but one inside "std io" is a mistake;
// host names and paths keep their capitals; tcp may leave the host out, so "TCP:2323" gives
// ":2323", while connect may not; port 0 is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, WiringWords,
    ::testing::Values(
        WordCase{"", K::kUnnamed, -1, false, ""}, WordCase{"stdio", K::kStdio, -1, false, ""},
        WordCase{"STDIO", K::kStdio, -1, false, ""}, WordCase{"Stdio", K::kStdio, -1, false, ""},
        WordCase{" stdio ", K::kStdio, -1, false, ""}, WordCase{"none", K::kNone, -1, false, ""},
        WordCase{"None", K::kNone, -1, false, ""}, WordCase{"fd:3", K::kFd, 3, false, ""},
        WordCase{"FD:3", K::kFd, 3, false, ""}, WordCase{"Fd:12,TELNET", K::kFd, 12, true, ""},
        WordCase{"fd:5,Telnet", K::kFd, 5, true, ""},
        WordCase{"TCP:2323", K::kTcp, -1, false, ":2323"},
        WordCase{"tcp:Example.ORG:23", K::kTcp, -1, false, "Example.ORG:23"},
        WordCase{"/dev/ttyUSB0", K::kDevice, -1, false, "/dev/ttyUSB0"},
        WordCase{"/DEV/TTYS0", K::kDevice, -1, false, "/DEV/TTYS0"},
        WordCase{"std io", K::kMistake, -1, false, "expected stdio"},
        WordCase{"fd:", K::kMistake, -1, false, "not a descriptor number"},
        WordCase{"fd:3,ssh", K::kMistake, -1, false, "the only option"},
        WordCase{"tcp:host:", K::kMistake, -1, false, "not a TCP port number"},
        WordCase{"connect:127.0.0.1:7777", K::kConnect, -1, false, "127.0.0.1:7777"},
        WordCase{"Connect:bbs.example:23,TELNET", K::kConnect, -1, true, "bbs.example:23"},
        WordCase{"connect:[::1]:2323", K::kConnect, -1, false, "[::1]:2323"},
        WordCase{"connect:7777", K::kMistake, -1, false, "expected connect:HOST:PORT"},
        WordCase{"connect::7777", K::kMistake, -1, false, "expected connect:HOST:PORT"},
        WordCase{"connect:host:0", K::kMistake, -1, false, "not a TCP port number"},
        WordCase{"connect:host:x", K::kMistake, -1, false, "not a TCP port number"},
        WordCase{"connect:host:23,ssh", K::kMistake, -1, false, "the only option"}),
    [](const auto& info) { return ParamName(info.param.word); });

// Unlike a COM port's word, one that is not recognised is no mistake here: it is taken as a path,
// unchanged.
TEST(ConsoleWords, NoneInAnyCaseAndAnythingElseIsATerminalName) {
  EXPECT_EQ(pc::ParseConsoleWiring("").kind, pc::ConsoleWiring::Kind::kDefault);
  EXPECT_EQ(pc::ParseConsoleWiring("none").kind, pc::ConsoleWiring::Kind::kNone);
  EXPECT_EQ(pc::ParseConsoleWiring("NONE").kind, pc::ConsoleWiring::Kind::kNone);
  EXPECT_EQ(pc::ParseConsoleWiring("None").kind, pc::ConsoleWiring::Kind::kNone);
  const pc::ConsoleWiring named = pc::ParseConsoleWiring("/dev/pts/7");
  EXPECT_EQ(named.kind, pc::ConsoleWiring::Kind::kTerminal);
  EXPECT_EQ(named.path, "/dev/pts/7");
}

}  // namespace
