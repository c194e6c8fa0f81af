#include "pc/host/fd_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <future>
#include <string>
#include <thread>

#include "pc/host/idle.h"
#include "tests/pc/line_peer.h"

namespace {

using pc::FdLine;
using namespace std::string_literals;

class FdLineTest : public ::testing::Test {
 protected:
  void SetUp() override { signal(SIGPIPE, SIG_IGN); }
};

TEST_F(FdLineTest, InputArrivesAtWaitPoints) {
  FdPair p = MakeSocketPair();
  FdLine line(p.mine.get(), p.mine.get(), {"fd"});
  WriteAll(p.theirs.get(), "hello");
  EXPECT_FALSE(line.ByteReady());  // nothing is read outside a wait point
  pc::WaitPoint(100);
  EXPECT_EQ(TakeAll(line), "hello");
  EXPECT_EQ(line.TakeByte(), 0);
}

TEST_F(FdLineTest, OutputIsBufferedUntilAWaitPoint) {
  FdPair p = MakeSocketPair();
  FdLine line(p.mine.get(), p.mine.get(), {"fd"});
  const std::string screen(3000, 'x');
  SendText(line, screen);
  EXPECT_FALSE(Readable(p.theirs.get()));
  EXPECT_FALSE(line.OutputEmpty());
  pc::WaitPoint(0);
  EXPECT_TRUE(line.OutputEmpty());
  EXPECT_EQ(ReadFor(p.theirs.get(), 1000, screen.size()), screen);
}

TEST_F(FdLineTest, RawLineCarriesEveryByteValue) {
  FdPair p = MakeSocketPair();
  FdLine line(p.mine.get(), p.mine.get(), {"fd"});
  std::string all;
  for (int b = 0; b < 256; ++b)
    all += static_cast<char>(b);
  SendText(line, all);
  WriteAll(p.theirs.get(), all);
  EXPECT_TRUE(line.Drain());
  EXPECT_EQ(ReadFor(p.theirs.get(), 1000, all.size()), all);
  pc::WaitPoint(100);
  EXPECT_EQ(TakeAll(line), all);
}

TEST_F(FdLineTest, FullOutputBufferIsWrittenAtOnce) {
  FdPair p = MakeSocketPair();
  FdLine line(p.mine.get(), p.mine.get(), {"fd"});
  const std::string lots(FdLine::kOutputCapacity + 100, 'y');
  SendText(line, lots);  // more than the buffer holds: it goes out when it fills
  EXPECT_TRUE(Readable(p.theirs.get()));
  EXPECT_LT(line.OutputBuffered(), FdLine::kOutputCapacity);
  EXPECT_TRUE(line.Drain());
  EXPECT_EQ(ReadFor(p.theirs.get(), 1000, lots.size()), lots);
}

TEST_F(FdLineTest, ClosedSocketDropsCarrierAndKeepsWhatCameBefore) {
  FdPair p = MakeSocketPair();
  FdLine line(p.mine.get(), p.mine.get(), {"fd"});
  WriteAll(p.theirs.get(), "bye");
  p.theirs.Close();
  EXPECT_TRUE(line.Carrier());  // not known until the next wait point
  pc::WaitPoint(0);
  EXPECT_FALSE(line.Carrier());
  EXPECT_EQ(TakeAll(line), "bye");
  EXPECT_FALSE(line.Drain());
}

TEST_F(FdLineTest, EndOfInputOnAPipeDropsCarrier) {
  PipeLine p = MakePipeLine();
  FdLine line(p.machineIn.get(), p.machineOut.get(), {"pipes"});
  SendText(line, "out");
  pc::WaitPoint(0);
  EXPECT_EQ(ReadFor(p.callerIn.get(), 1000, 3), "out");
  p.callerOut.Close();
  pc::WaitPoint(0);
  EXPECT_FALSE(line.Carrier());
}

TEST_F(FdLineTest, ReaderGoneOnAPipeDropsCarrier) {
  PipeLine p = MakePipeLine();
  FdLine line(p.machineIn.get(), p.machineOut.get(), {"pipes"});
  p.callerIn.Close();
  SendText(line, "lost");
  pc::WaitPoint(0);
  EXPECT_FALSE(line.Carrier());
}

// A read that fails for good (here EISDIR: poll calls a directory readable) is the caller gone,
// at the first wait point.
TEST_F(FdLineTest, AReadThatFailsDropsCarrierAtOnce) {
  PipeLine p = MakePipeLine();
  Fd directory(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_GE(directory.get(), 0);
  FdLine line(directory.get(), p.machineOut.get(), {"directory"});
  EXPECT_TRUE(line.Carrier());
  pc::WaitPoint(0);
  EXPECT_FALSE(line.Carrier());
}

TEST_F(FdLineTest, PtyWhoseOtherSideClosedDropsCarrier) {
  PtyPair pty = MakePty();
  Fd slave(open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_GE(slave.get(), 0);
  FdLine line(pty.master.get(), pty.master.get(), {"pty"});
  WriteAll(slave.get(), "k");
  pc::WaitPoint(100);
  EXPECT_EQ(TakeAll(line), "k");
  slave.Close();  // the master reads EIO from now on
  // A pty passes the hang-up on in the kernel's own time.
  for (int i = 0; i < 40 && line.Carrier(); ++i)
    pc::WaitPoint(50);
  EXPECT_FALSE(line.Carrier());
}

TEST_F(FdLineTest, HangUpDropsCarrier) {
  FdPair p = MakeSocketPair();
  FdLine line(p.mine.get(), p.mine.get(), {"fd"});
  line.HangUp();
  EXPECT_FALSE(line.Carrier());
}

TEST_F(FdLineTest, PurgesDiscardBufferedBytes) {
  FdPair p = MakeSocketPair();
  FdLine line(p.mine.get(), p.mine.get(), {"fd"});
  WriteAll(p.theirs.get(), "typed ahead");
  pc::WaitPoint(100);
  ASSERT_TRUE(line.ByteReady());
  line.PurgeInput();
  EXPECT_FALSE(line.ByteReady());

  SendText(line, "never sent");
  line.PurgeOutput();
  EXPECT_TRUE(line.OutputEmpty());
  SendText(line, "sent");
  EXPECT_TRUE(line.Drain());
  EXPECT_EQ(ReadFor(p.theirs.get(), 200), "sent");
}

// A caller who floods the line is held back: our buffer never holds more than its capacity, and
// every byte arrives, in order, as the program takes them.
TEST_F(FdLineTest, FloodStaysBoundedAndLosesNothing) {
  FdPair p = MakeSocketPair();
  FdLine line(p.mine.get(), p.mine.get(), {"fd"});
  constexpr size_t kTotal = 1 << 20;
  std::string flood(kTotal, '\0');
  for (size_t i = 0; i < kTotal; ++i)
    flood[i] = static_cast<char>(i * 7 % 251);
  std::thread caller([&] { WriteAll(p.theirs.get(), flood); });

  // Nobody takes anything for a while: the buffer fills to its bound and stays there.
  for (int i = 0; i < 400 && line.InputBuffered() < FdLine::kInputCapacity; ++i)
    pc::WaitPoint(5);
  for (int i = 0; i < 10; ++i)
    pc::WaitPoint(5);
  EXPECT_EQ(line.InputBuffered(), FdLine::kInputCapacity);

  std::string got;
  got.reserve(kTotal);
  while (got.size() < kTotal && line.Carrier()) {
    pc::WaitPoint(100);
    ASSERT_LE(line.InputBuffered(), FdLine::kInputCapacity);
    for (int i = 0; i < 3000 && line.ByteReady(); ++i)
      got += static_cast<char>(line.TakeByte());
  }
  caller.join();
  EXPECT_TRUE(got == flood) << "got " << got.size() << " bytes";
}

// A peer that stops reading: once nothing moves for the stall bound, the line is dead.
TEST_F(FdLineTest, PeerThatStopsReadingIsDeclaredGone) {
  FdPair p = MakeSocketPair();
  ShrinkSocketBuffers(p.mine.get());
  ShrinkSocketBuffers(p.theirs.get());
  FdLine line(p.mine.get(), p.mine.get(), {"fd", false, false, 200});
  for (int i = 0; i < 100000 && line.Carrier(); ++i) {
    if (line.SendRoom())
      line.Send('z');
    else
      pc::WaitPoint(50);
  }
  EXPECT_FALSE(line.Carrier());
  EXPECT_FALSE(line.Drain());
}

TEST_F(FdLineTest, DrainWaitsForASlowReader) {
  FdPair p = MakeSocketPair();
  ShrinkSocketBuffers(p.mine.get());
  ShrinkSocketBuffers(p.theirs.get());
  FdLine line(p.mine.get(), p.mine.get(), {"fd", false, false, 2000});
  const std::string text(FdLine::kOutputCapacity - 2, 'd');
  SendText(line, text);
  std::string got;
  // Takes 256 bytes every few milliseconds, far slower than the line could go.
  std::thread caller([&] {
    for (int i = 0; i < 10000 && got.size() < text.size(); ++i) {
      char part[256];
      const ssize_t n = read(p.theirs.get(), part, sizeof part);
      if (n <= 0) break;
      got.append(part, static_cast<size_t>(n));
      usleep(1000);
    }
  });
  EXPECT_TRUE(line.Drain());
  EXPECT_TRUE(line.OutputEmpty());
  caller.join();
  EXPECT_EQ(got, text);
}

TEST_F(FdLineTest, TelnetLineGreetsDecodesAndEscapes) {
  FdPair p = MakeSocketPair();
  FdLine line(p.mine.get(), p.mine.get(), {"telnet", true});
  pc::WaitPoint(0);
  pc::TelnetFilter expected;
  const std::string greeting = expected.Greeting();
  EXPECT_EQ(ReadFor(p.theirs.get(), 1000, greeting.size()), greeting);

  WriteAll(p.theirs.get(), "a\xFF\xFF\r\0b\xFF\xFD\x18"s);
  pc::WaitPoint(100);
  EXPECT_EQ(TakeAll(line), "a\xFF\rb");
  line.Send(0xFF);
  line.Send('!');
  EXPECT_TRUE(line.Drain());
  // The refusal of the client's DO TERMINAL-TYPE, then the data with its IAC doubled.
  EXPECT_EQ(ReadFor(p.theirs.get(), 200), "\xFF\xFC\x18\xFF\xFF!");
}

TEST_F(FdLineTest, DescriptorsAreLeftAsTheyWereFound) {
  FdPair p = MakeSocketPair();
  const int before = fcntl(p.mine.get(), F_GETFL);
  {
    FdLine line(p.mine.get(), p.mine.get(), {"fd"});
    EXPECT_NE(fcntl(p.mine.get(), F_GETFL) & O_NONBLOCK, 0);
  }
  EXPECT_EQ(fcntl(p.mine.get(), F_GETFL), before);
  EXPECT_GE(fcntl(p.mine.get(), F_GETFD), 0);  // not ours to close
}

// A line whose modem lines must be read every so often, like a serial port's DCD.
class LineWithModemLines : public FdLine {
 public:
  using FdLine::FdLine;
  int reads = 0;

 protected:
  void AtWaitPoint() override { ++reads; }
  int ModemCheckMs() const override { return 20; }
};

TEST(FdLineModemLines, AWaitForInputStillReadsTheModemLines) {
  FdPair p = MakeSocketPair();
  LineWithModemLines line(p.mine.get(), p.mine.get(), {"fd"});
  // Nothing arrives, so only the line's timer can end the wait; should it not, a byte does
  // after a good while, and the test sees it.
  std::promise<void> done;
  std::thread guard([&p, waited = done.get_future()] {
    if (waited.wait_for(std::chrono::seconds(5)) == std::future_status::timeout)
      WriteAll(p.theirs.get(), "x");
  });
  pc::WaitPoint(-1);
  done.set_value();
  guard.join();
  EXPECT_FALSE(line.ByteReady()) << "the wait ended on the guard's byte, not on the timer";
  EXPECT_GE(line.reads, 1);
  EXPECT_TRUE(line.Carrier());
}

}  // namespace
