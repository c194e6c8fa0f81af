// The door's side of the watch socket, served by the wait points of this process: watchers are
// sockets of the test.
#include "pc/machine/watch_socket.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pc/codec/watch_protocol.h"
#include "pc/host/clock.h"
#include "pc/host/idle.h"
#include "pc/host/keyboard.h"
#include "pc/host/log.h"
#include "pc/host/watch_place.h"
#include "pc/machine/video.h"
#include "tests/support/ansi_screen.h"
#include "tests/support/frame_check.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_clock.h"

namespace {

using pc::WatchFrame;

// The start is set 31 s back on the monotonic clock, which is where the greeting's runningSeconds
// of 31 comes from.
pc::WatchCall TheCall() {
  pc::WatchCall call;
  call.caller = "JOHN SMITH";
  call.line = "fd:3";
  call.timeLimited = true;
  call.secondsLeft = 3570;
  call.startMs = pc::MonotonicMs() - 31000;
  return call;
}

// A child's end as waitpid gave it, in words.
std::string HowItEnded(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by " + std::string(strsignal(WTERMSIG(status)));
  return "status " + std::to_string(status);
}

// A watcher as korvex-watch is one, driven by hand.
class Peer {
 public:
  // The connection succeeds although the door runs in this same thread and has not accepted yet:
  // the listening socket keeps it in its backlog until a wait point takes it. OfferWatch must come
  // first, as the path is asked of the door.
  explicit Peer(int receiveBuffer = 0) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_un address{};
    connected_ = pc::UnixAddress(pc::WatchSocketPath(), address) &&
                 connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~Peer() {
    if (fd_ >= 0) close(fd_);
  }
  bool Connected() const { return connected_; }
  void Send(WatchFrame type, std::string_view payload = {}) {
    std::string frame;
    pc::AppendWatchFrame(frame, type, payload);
    // A short write is a failure too, because the rest of the frame would never follow and the
    // door would wait for it.
    ASSERT_EQ(write(fd_, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  }
  // Lets the door serve its wait points until a frame of `type` has come, for up to 5 s; the
  // screen frames on the way are drawn on `screen`.
  bool WaitFor(WatchFrame type, std::string* payload = nullptr) {
    for (int i = 0; i < 500; ++i) {
      // Door and watcher share one thread, so the door gets its turn before the read; without this
      // call nothing new would ever arrive.
      pc::WaitPoint(0);
      Read(10);
      WatchFrame t;
      std::string p;
      while (frames_.Next(t, p)) {
        // Drawn whichever type is waited for, as a later screen frame may hold just the changes
        // since this one.
        if (t == WatchFrame::kScreen) screen.Feed(p);
        if (t == type) {
          if (payload != nullptr) *payload = p;
          // Returns at the first match. Frames behind it stay in frames_, where the next call
          // finds them before it needs new bytes.
          return true;
        }
      }
    }
    return false;
  }
  // True once the door has hung up, within 5 s.
  bool HungUp() {
    for (int i = 0; i < 500; ++i) {
      pc::WaitPoint(0);
      // Bytes that arrive before the end go into frames_ but are not drawn, so compare the screen
      // before calling this or after another WaitFor.
      if (!Read(10)) return true;
    }
    return false;
  }
  AnsiScreen screen;

 private:
  // False at the end of the stream.
  bool Read(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    // A timeout counts as an open stream; the end shows up as a readable socket whose read gives
    // nothing.
    if (poll(&p, 1, timeoutMs) <= 0) return true;
    char buf[65536];
    const ssize_t n = read(fd_, buf, sizeof buf);
    // An error ends the stream like a 0 does: a door that closes with unread input can show up
    // here as a reset.
    if (n <= 0) return false;
    frames_.Feed(std::string_view(buf, static_cast<size_t>(n)));
    return true;
  }
  int fd_ = -1;
  bool connected_ = false;
  pc::WatchFrameReader frames_{"HSEX", 1 << 20};
};

class WatchSocketTest : public ::testing::Test {
 protected:
  // The directory variable and the log must be in place before a test calls OfferWatch. The
  // "watch" directory itself is not made here, so that the door makes it. Video and keyboard
  // belong to the process and would otherwise carry over from the test before.
  void SetUp() override {
    setenv("KORVEX_WATCH_DIR", dir.File("watch").c_str(), 1);
    std::string error;
    ASSERT_TRUE(pc::OpenLog(dir.File("door.log"), error)) << error;
    pc::ResetVideo();
    pc::ClearKeyboard();
  }
  void TearDown() override {
    // Some tests have closed the watch already or never got one, so CloseWatch has to bear a call
    // with nothing open. It comes before CloseLog so that the log is still there for it.
    pc::CloseWatch();
    pc::CloseLog();
    unsetenv("KORVEX_WATCH_DIR");
  }
  // Puts one byte in each cell, as CP437 and without moving the cursor. There is no wrapping: the
  // text has to fit in the row.
  void Write(int x, int y, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i)
      pc::VideoCell(x + static_cast<int>(i), y) = pc::Cell{static_cast<uint8_t>(text[i]), attr};
  }
  ScratchDir dir;
};

TEST_F(WatchSocketTest, AWatcherIsGreetedThenGetsTheScreenAndItsChanges) {
  ASSERT_TRUE(pc::OfferWatch(1, TheCall));
  EXPECT_EQ(pc::WatchSocketPath(), dir.File("watch/node1.sock"));
  Peer peer;
  ASSERT_TRUE(peer.Connected());
  std::string hello;
  ASSERT_TRUE(peer.WaitFor(WatchFrame::kHello, &hello));
  pc::WatchHello h;
  ASSERT_TRUE(pc::ParseWatchHello(hello, h));
  EXPECT_EQ(h.node, 1);
  EXPECT_EQ(h.pid, getpid());
  EXPECT_EQ(h.caller, "JOHN SMITH");
  EXPECT_EQ(h.secondsLeft, 3570);
  EXPECT_EQ(h.line, "fd:3");
  EXPECT_EQ(h.runningSeconds, 31);
  EXPECT_EQ(pc::AttachedWatchers(), 0);  // a greeting alone draws nothing

  // Written before the attach, so the first picture has to hold what was already on the screen and
  // not just later changes.
  Write(10, 5, "Encarta 97", 0x1E);
  Write(0, 24, "JOHN SMITH \xB3 59:30", 0x17);
  peer.Send(WatchFrame::kAttach);
  ASSERT_TRUE(peer.WaitFor(WatchFrame::kScreen));
  EXPECT_EQ(pc::AttachedWatchers(), 1);
  EXPECT_TRUE(ShowsFrame(peer.screen, pc::Video().frame));

  // One digit and the cursor row differ from the last picture, and the copy must still match in
  // full afterwards.
  Write(0, 24, "JOHN SMITH \xB3 59:29", 0x17);
  pc::Video().frame.cursorRow = 20;
  ASSERT_TRUE(peer.WaitFor(WatchFrame::kScreen));
  EXPECT_TRUE(ShowsFrame(peer.screen, pc::Video().frame));
  EXPECT_EQ(peer.screen.CursorRow(), 20);

  // The terminal lost its picture: the whole screen again.
  AnsiScreen fresh;
  peer.screen = fresh;
  peer.Send(WatchFrame::kRedraw);
  ASSERT_TRUE(peer.WaitFor(WatchFrame::kScreen));
  EXPECT_TRUE(ShowsFrame(peer.screen, pc::Video().frame));
}

TEST_F(WatchSocketTest, WhatAWatcherTypesIsTheKeyboardsKeys) {
  ASSERT_TRUE(pc::OfferWatch(1, TheCall));
  Peer peer;
  ASSERT_TRUE(peer.WaitFor(WatchFrame::kHello));
  // Before the attach nothing it types counts.
  peer.Send(WatchFrame::kKeys, "x");
  peer.Send(WatchFrame::kAttach);
  ASSERT_TRUE(peer.WaitFor(WatchFrame::kScreen));
  // The "x" went ahead of the attach on the same stream, so once the screen has come it has been
  // read and dropped.
  EXPECT_FALSE(pc::KeyInBuffer());
  // F7 as xterm sends it, split across two frames, then a key and Ctrl-C.
  peer.Send(WatchFrame::kKeys, "\x1b[18");
  peer.Send(WatchFrame::kKeys, "~a\x03");
  std::vector<uint8_t> codes;
  // Four codes are expected, as F7 counts for two: 0, then its scan code. The limit of 200 waits
  // makes a lost key a failed comparison and not an endless loop.
  for (int i = 0; i < 200 && codes.size() < 4; ++i) {
    pc::WaitPoint(5);
    while (pc::KeyInBuffer())
      codes.push_back(pc::TakeKey());
  }
  // Ctrl-C from a watcher is a key, never the break that would end the door.
  EXPECT_EQ(codes, (std::vector<uint8_t>{0, pc::kScanF7, 'a', 3}));
  // A lone Escape is settled by the pause after it, as at the console.
  peer.Send(WatchFrame::kKeys, "\x1b");
  codes.clear();
  // An Escape may be the start of a sequence such as F7's, so it is held for a while; a single
  // wait point could be over before it is released.
  for (int i = 0; i < 200 && codes.empty(); ++i) {
    pc::WaitPoint(5);
    while (pc::KeyInBuffer())
      codes.push_back(pc::TakeKey());
  }
  EXPECT_EQ(codes, (std::vector<uint8_t>{0x1B}));
}

TEST_F(WatchSocketTest, SeveralWatchersSeeTheSameScreenAndAllKeysCount) {
  ASSERT_TRUE(pc::OfferWatch(2, TheCall));
  Peer a, b;
  ASSERT_TRUE(a.WaitFor(WatchFrame::kHello));
  ASSERT_TRUE(b.WaitFor(WatchFrame::kHello));
  a.Send(WatchFrame::kAttach);
  b.Send(WatchFrame::kAttach);
  Write(3, 3, "both", 0x0E);
  ASSERT_TRUE(a.WaitFor(WatchFrame::kScreen));
  // The wait points that ran for a have served b as well; whatever they sent to b stays in its
  // socket until it reads here.
  ASSERT_TRUE(b.WaitFor(WatchFrame::kScreen));
  EXPECT_EQ(pc::AttachedWatchers(), 2);
  EXPECT_TRUE(ShowsFrame(a.screen, pc::Video().frame));
  EXPECT_TRUE(ShowsFrame(b.screen, pc::Video().frame));
  a.Send(WatchFrame::kKeys, "1");
  b.Send(WatchFrame::kKeys, "2");
  std::string typed;
  for (int i = 0; i < 200 && typed.size() < 2; ++i) {
    pc::WaitPoint(5);
    while (pc::KeyInBuffer())
      typed += static_cast<char>(pc::TakeKey());
  }
  // Both keys are already sent when the next wait point comes, and they land in one buffer, with
  // the key of the watcher that connected first in front.
  EXPECT_EQ(typed, "12");
}

TEST_F(WatchSocketTest, AWatcherThatStopsReadingIsDroppedAndTheOthersGoOn) {
  ASSERT_TRUE(pc::OfferWatch(1, TheCall));
  Peer stalled(4096), reader;
  ASSERT_TRUE(stalled.WaitFor(WatchFrame::kHello));
  ASSERT_TRUE(reader.WaitFor(WatchFrame::kHello));
  stalled.Send(WatchFrame::kAttach);
  reader.Send(WatchFrame::kAttach);
  ASSERT_TRUE(reader.WaitFor(WatchFrame::kScreen));
  // Screens full of new glyphs, many times the bound, and the stalled one never reads.
  std::mt19937 random(1);
  int waits = 0;
  // Stops as soon as one watcher is dropped. The limit lets a door that keeps both fail at the
  // check below and not run forever.
  for (; waits < 2000 && pc::AttachedWatchers() == 2; ++waits) {
    // Nearly all cells change in each round, so little can be left out of the frame as already
    // shown. Attributes stay below 128, which keeps the blink bit off.
    for (auto& row : pc::Video().frame.cells)
      for (pc::Cell& c : row)
        c = pc::Cell{static_cast<uint8_t>('A' + random() % 26),
                     static_cast<uint8_t>(random() % 128)};
    // This watcher reads in each round and so keeps up, while what is meant for the stalled one
    // piles up.
    ASSERT_TRUE(reader.WaitFor(WatchFrame::kScreen));
  }
  EXPECT_EQ(pc::AttachedWatchers(), 1) << "after " << waits << " screens";
  EXPECT_TRUE(ShowsFrame(reader.screen, pc::Video().frame));
  // Whatever already lay in its socket is read first; the end of the stream comes after it.
  EXPECT_TRUE(stalled.HungUp());
  const std::string log = dir.Read("door.log");
  EXPECT_NE(log.find("fell behind and was dropped"), std::string::npos) << log;
}

TEST_F(WatchSocketTest, ConnectionsThatNeverAttachAreHungUpOnAfterFiveSeconds) {
  TestClock clock;
  ASSERT_TRUE(pc::OfferWatch(1, TheCall));
  // One attaches late but within the time; the others never do, and fill every slot.
  std::vector<std::unique_ptr<Peer>> peers;
  for (int i = 0; i < pc::kMostWatchers; ++i) {
    peers.push_back(std::make_unique<Peer>());
    ASSERT_TRUE(peers.back()->WaitFor(WatchFrame::kHello));
  }
  Peer& slow = *peers.front();
  std::string why;
  {
    Peer late;
    ASSERT_TRUE(late.WaitFor(WatchFrame::kRefused, &why));
    EXPECT_NE(why.find("8 watchers already"), std::string::npos) << why;
  }
  clock.Advance(4900);
  slow.Send(WatchFrame::kAttach);
  ASSERT_TRUE(slow.WaitFor(WatchFrame::kScreen));
  clock.Advance(100);
  for (size_t i = 1; i < peers.size(); ++i)
    EXPECT_TRUE(peers[i]->HungUp()) << "connection " << i;
  // The slots are free again for a sysop's watcher; an attached one stays however long it watches.
  Peer sysop;
  ASSERT_TRUE(sysop.WaitFor(WatchFrame::kHello));
  sysop.Send(WatchFrame::kAttach);
  ASSERT_TRUE(sysop.WaitFor(WatchFrame::kScreen));
  clock.Advance(3600000);
  for (int i = 0; i < 10; ++i)
    pc::WaitPoint(0);
  EXPECT_EQ(pc::AttachedWatchers(), 2);
  const std::string log = dir.Read("door.log");
  EXPECT_NE(log.find("did not attach within 5 s"), std::string::npos) << log;
}

TEST_F(WatchSocketTest, TheEndIsToldAndTheSocketGoes) {
  ASSERT_TRUE(pc::OfferWatch(1, TheCall));
  const std::string path = pc::WatchSocketPath();
  Peer watching, listing;
  ASSERT_TRUE(watching.WaitFor(WatchFrame::kHello));
  ASSERT_TRUE(listing.WaitFor(WatchFrame::kHello));
  watching.Send(WatchFrame::kAttach);
  ASSERT_TRUE(watching.WaitFor(WatchFrame::kScreen));
  // The last picture changed after the last wait point: the end draws it first.
  Write(0, 22, "The SYSOP has terminated the game", 0x0F);
  pc::SetWatchEndLine("end reason=F10 status=0");
  pc::CloseWatch();
  std::string end;
  ASSERT_TRUE(watching.WaitFor(WatchFrame::kEnd, &end));
  EXPECT_EQ(end, "end reason=F10 status=0");
  EXPECT_TRUE(ShowsFrame(watching.screen, pc::Video().frame));
  EXPECT_TRUE(watching.HungUp());
  EXPECT_TRUE(listing.HungUp());
  EXPECT_EQ(pc::ProbeSocket(path), pc::SocketAt::kNothing);
  struct stat st {};
  EXPECT_NE(lstat(pc::WatchLockPath(path).c_str(), &st), 0) << "the lock file stayed";
  EXPECT_EQ(pc::WatchSocketPath(), "");
}

TEST_F(WatchSocketTest, OnlyTheSocketThisDoorMadeIsRemoved) {
  ASSERT_TRUE(pc::OfferWatch(1, TheCall));
  const std::string path = pc::WatchSocketPath();
  const std::string lock = pc::WatchLockPath(path);
  // Another door took the name meanwhile (this one's files were removed from under it).
  unlink(path.c_str());
  unlink(lock.c_str());
  std::string theirs, error;
  int theirLock = -1;
  const int other = pc::ListenForWatchers(dir.File("watch"), 1, 99, theirs, theirLock, error);
  ASSERT_EQ(theirs, path) << error;
  pc::CloseWatch();
  EXPECT_EQ(pc::ProbeSocket(path), pc::SocketAt::kLive);
  struct stat st {};
  EXPECT_EQ(lstat(lock.c_str(), &st), 0) << "the other door's lock file went";
  close(other);
  close(theirLock);
}

TEST_F(WatchSocketTest, ADirectoryOthersCanReachIsRefusedAndTheDoorGoesOn) {
  mkdir(dir.File("watch").c_str(), 0755);
  // The mode given to mkdir is reduced by the umask; chmod makes it exactly 0755.
  chmod(dir.File("watch").c_str(), 0755);
  EXPECT_FALSE(pc::OfferWatch(1, TheCall));
  EXPECT_EQ(pc::WatchSocketPath(), "");
  // A wait point has to work with no watch open, since the door goes on without one.
  pc::WaitPoint(0);
  const std::string log = dir.Read("door.log");
  EXPECT_NE(log.find("watch: no watch socket: " + dir.File("watch") + " has mode 0755"),
            std::string::npos)
      << log;
}

TEST_F(WatchSocketTest, AnotherUserIsToldNoAndNothingOfWhatItSendsIsRead) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to be another user";
  ASSERT_TRUE(pc::OfferWatch(1, TheCall));
  // The directories opened up, so only the peer check stands between the user and the door.
  chmod(dir.Path().c_str(), 0711);
  chmod(dir.File("watch").c_str(), 0711);
  chmod(pc::WatchSocketPath().c_str(), 0777);
  const std::string path = pc::WatchSocketPath();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    pc::UnixAddress(path, address);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) _exit(11);
    std::string frames;
    pc::AppendWatchFrame(frames, WatchFrame::kAttach, "");
    pc::AppendWatchFrame(frames, WatchFrame::kKeys, "\x1b[21~");  // F10
    // The door may hang up before all of it is sent: that is no signal to die of.
    (void)!send(fd, frames.data(), frames.size(), MSG_NOSIGNAL);
    pc::WatchFrameReader reader("HSEX", 1 << 20);
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
      reader.Feed(std::string_view(buf, static_cast<size_t>(n)));
    WatchFrame type;
    std::string why;
    if (!reader.Next(type, why) || type != WatchFrame::kRefused) _exit(12);
    if (why.find("only the door's own user") == std::string::npos) _exit(13);
    _exit(reader.Next(type, why) ? 14 : 0);
  }
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 500 && (ended = waitpid(child, &status, WNOHANG)) == 0; ++i)
    pc::WaitPoint(10);
  if (ended == 0) kill(child, SIGKILL);
  ASSERT_EQ(ended, child) << "the other user's watcher did not end within 5 s";
  ASSERT_TRUE(WIFEXITED(status)) << HowItEnded(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << HowItEnded(status);
  for (int i = 0; i < 10; ++i)
    pc::WaitPoint(5);
  EXPECT_FALSE(pc::KeyInBuffer());
  EXPECT_EQ(pc::AttachedWatchers(), 0);
  const std::string log = dir.Read("door.log");
  EXPECT_NE(log.find("watch: refused user 65534"), std::string::npos) << log;
}

}  // namespace
