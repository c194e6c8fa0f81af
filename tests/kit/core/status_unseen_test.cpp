// The status line of a door nobody looks at: no terminal of the sysop's and no watcher. The
// door does not wake to count the row down; it keeps the time limit, and the row is up to date
// whenever somebody does look.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

#include "kit/core/input.h"
#include "kit/core/status_line.h"
#include "kit/core/watch_offer.h"
#include "kit/state/door_state.h"
#include "pc/codec/watch_protocol.h"
#include "pc/host/idle.h"
#include "pc/host/watch_place.h"
#include "pc/machine/watch_socket.h"
#include "tests/support/ansi_screen.h"
#include "tests/support/kit_fixture.h"

using namespace korvex;

namespace {

class UnseenStatusTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    StartRemote();
    Door.UserFirstName = "JOHN";
    Door.UserLastName = "SMITH";
  }
  std::string TimeShown() { return ScreenText(74, 25, 7); }
};

// korvex-watch's side: connects, attaches, and draws the screens it gets.
class Watcher {
 public:
  Watcher() {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    if (!pc::UnixAddress(pc::WatchSocketPath(), address) ||
        connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
      return;
    std::string attach;
    pc::AppendWatchFrame(attach, pc::WatchFrame::kAttach, "");
    attached_ = write(fd_, attach.data(), attach.size()) == static_cast<ssize_t>(attach.size());
  }
  ~Watcher() { close(fd_); }
  bool Attached() const { return attached_; }
  // The door idles as in its key wait until the first screen has come; false after 5 s.
  bool AwaitScreen() {
    for (int i = 0; i < 500; ++i) {
      pc::ReleaseSlice();
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      char buf[65536];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return false;
      frames_.Feed(std::string_view(buf, static_cast<size_t>(n)));
      pc::WatchFrame type;
      std::string payload;
      bool drawn = false;
      while (frames_.Next(type, payload))
        if (type == pc::WatchFrame::kScreen) {
          screen.Feed(payload);
          drawn = true;
        }
      if (drawn) return true;
    }
    return false;
  }
  AnsiScreen screen;

 private:
  int fd_ = -1;
  bool attached_ = false;
  pc::WatchFrameReader frames_{"HSEX", 1 << 20};
};

TEST_F(UnseenStatusTest, TheRowAWatcherSeesWhenItAttachesShowsTheTimeLeftNow) {
  Door.WatchScreen = true;
  OfferLocalScreen();
  ASSERT_FALSE(pc::WatchSocketPath().empty());
  UpdateStatusLine();  // the first pass of the key wait
  EXPECT_EQ(TimeShown(), "60:00  ");
  // A minute and 35 seconds with nobody looking; then a sysop attaches.
  clock.Advance(95000);
  Watcher sysop;
  ASSERT_TRUE(sysop.Attached());
  ASSERT_TRUE(sysop.AwaitScreen());
  EXPECT_EQ(sysop.screen.Row(24, 73, 7), "58:25  ");
  EXPECT_EQ(TimeShown(), "58:25  ");
  EXPECT_EQ(sysop.screen.Row(24, 0, 10), "JOHN SMITH");
}

TEST_F(UnseenStatusTest, TheTimeLimitEndsTheWaitWhenItFallsDue) {
  struct Case {
    int timeLeft, adjust;
    uint64_t endsAfterMs;
  };
  // F7 and F8 move the moment, as the next update would show them.
  const Case cases[] = {{2, 0, 120000}, {1, 5, 360000}, {10, -8, 120000}};
  for (const Case& c : cases) {
    Door.TimeLeft = static_cast<int16_t>(c.timeLeft);
    Door.TimeAdjust = static_cast<int16_t>(c.adjust);
    Door.TimeExpired = false;
    Door.StartClockMs = clock.ms;
    const uint64_t waitPoints = pc::IdleCounters().waitPoints;
    EXPECT_EQ(ExitCodeOf([] { ReadKey(); }), 0) << c.timeLeft;
    EXPECT_TRUE(Door.TimeExpired) << c.timeLeft;
    // On time: the test's clock moves only as far as the door's sleep asked for.
    EXPECT_EQ(clock.ms - Door.StartClockMs, c.endsAfterMs) << c.timeLeft;
    EXPECT_EQ(caller.sent.substr(caller.sent.size() - 2), "\r\n") << c.timeLeft;
    // It slept until then: a wake-up a second would be a wait point or more for each of them.
    EXPECT_LT(pc::IdleCounters().waitPoints - waitPoints, 30u) << c.timeLeft;
  }
}

}  // namespace
