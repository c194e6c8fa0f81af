// A whole call as the sysop's terminal sees it: the frames the local screen goes through (the
// start-up messages, the disc screen, the status line and its ticks, F7, the help line, a chat),
// taken at the program's wait points as the live renderer takes them, and drawn one after the
// other with the renderer's bytes. The terminal model must show every frame; a real terminal, a
// tmux pane, must show a few of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <vector>

#include "door/disc_file.h"
#include "door/disc_screen.h"
#include "door/door_writer.h"
#include "kit/console/console.h"
#include "kit/core/chat.h"
#include "kit/core/input.h"
#include "kit/core/output.h"
#include "kit/core/startup.h"
#include "kit/core/status_line.h"
#include "kit/state/door_state.h"
#include "pc/codec/renderer.h"
#include "pc/host/idle.h"
#include "pc/host/keyboard.h"
#include "tests/support/ansi_screen.h"
#include "tests/support/frame_check.h"
#include "tests/support/kit_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_pane.h"

using namespace korvex;

namespace {

using pc::Frame;

// The frames of one call, and which of them are the start-up's, the first screen's and ticks.
struct Session {
  std::vector<Frame> frames;
  size_t firstScreen = 0;  // the frame with the disc screen and the status line
  std::vector<size_t> ticks;
  std::vector<size_t> checkpoints;  // a few to look at in a real terminal
};

// Records video memory whenever it changed at a wait point, and runs the next step of a script
// of keys there, as a sysop typing between the program's waits.
Session* recording = nullptr;
std::deque<std::function<void()>>* keysAtWaits = nullptr;

void RecordFrame() {
  const Frame& now = pc::Video().frame;
  if (recording->frames.empty() || !(recording->frames.back() == now))
    recording->frames.push_back(now);
  if (keysAtWaits != nullptr && !keysAtWaits->empty()) {
    auto next = std::move(keysAtWaits->front());
    keysAtWaits->pop_front();
    next();
  }
}

class SessionFrames : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    console::SetDelayHookForTest([](uint32_t) {});
    char* argv[] = {const_cast<char*>("showdisc")};
    pc::SetProgramArguments(1, argv);
    dir.Write("tavo.cfg", "BBSTYPE DOORSYS\r\nFOSSIL\r\nBBSNAME The Copper Kettle BBS\r\n");
    dir.Write("DOOR.SYS",
              "COM1:\r\n\r\n\r\n\r\n38400\r\n\r\n\r\n\r\n\r\nJOHN SMITH\r\n\r\n\r\n"
              "\r\n\r\n10\r\n\r\n\r\n\r\n60\r\nGR\r\n");
    dir.Write("tavo.bbs", "Encarta 97\r\n");
    caller = MemoryLine();
    caller.Type("RIPSCRIP015400");
    recording = &session;
    keysAtWaits = &keys;
    pc::SetRefreshHook(RecordFrame);
  }
  void TearDown() override {
    pc::SetRefreshHook(nullptr);
    recording = nullptr;
    keysAtWaits = nullptr;
    console::SetDelayHookForTest(nullptr);
    KitTest::TearDown();
  }

  // A frame taken now, as at a wait point.
  size_t Take() {
    pc::WaitPoint(0);
    return session.frames.size() - 1;
  }
  // A second later, as the wait's next status update sees it. Ordinary ticks (the seconds
  // only) are kept apart from those that change the minute or follow a key.
  size_t Tick(bool ordinary = false) {
    const int second = (now.second + 1) % 60;
    SetClock(now.hour, second == 0 ? now.minute + 1 : now.minute, second);
    UpdateStatusLine();
    const size_t frame = Take();
    if (ordinary) session.ticks.push_back(frame);
    return frame;
  }

  // The call: start-up, the door's screen, its wait with the status line, the sysop's keys.
  void Run() {
    StartKit("tavo.cfg");
    session.checkpoints.push_back(Take());
    ShowDiscScreen(kDoorWriter, Door.BbsName, ScreenVariant::kDoor);
    SetClock(now.hour, now.minute,
             25);        // the caller had the RIP probe and a few seconds of start-up
    UpdateStatusLine();  // the first pass of the door's wait: 59:35 left
    session.firstScreen = Take();
    session.checkpoints.push_back(session.firstScreen);
    for (int i = 0; i < 5; ++i)
      Tick(true);
    SetClock(now.hour, now.minute, 59);  // on to a new minute
    session.checkpoints.push_back(Tick());
    uint8_t ch = 0;
    SysopKey(ch, 7);  // five minutes more
    Tick();
    SysopKey(ch, 1);  // the help line
    session.checkpoints.push_back(Take());
    Tick();
    SysopKey(ch, 1);  // and back
    Take();
    Tick();
    session.checkpoints.push_back(session.frames.size() - 1);

    // A chat, the sysop typing one key per wait: a long line that wraps, a backspace, Enter,
    // more, Escape.
    Door.StatusLine = false;
    auto type = [this](const std::string& text) {
      for (char c : text)
        keys.push_back([c] { pc::PushKey(static_cast<uint8_t>(c)); });
    };
    type(
        "Hello there, this line is long enough to wrap at the end of the chat window's row "
        "and carry its last word\b\b");
    keys.push_back([this] { session.checkpoints.push_back(session.frames.size() - 1); });
    type("\rBye\x1B");
    SysopKey(ch, 2);
    session.checkpoints.push_back(Take());
  }

  TempDir dir;
  Session session;
  std::deque<std::function<void()>> keys;
};

TEST_F(SessionFrames, EveryFrameOfACallIsOnTheTerminalAndCheaplySo) {
  Run();
  ASSERT_GT(session.frames.size(), 20u);
  AnsiScreen terminal;
  size_t bytes = 0;
  for (size_t i = 0; i < session.frames.size(); ++i) {
    const std::string out =
        pc::RenderFrame(i == 0 ? Frame{} : session.frames[i - 1], session.frames[i], i == 0);
    bytes += out.size();
    terminal.Feed(out);
    ASSERT_TRUE(ShowsFrame(terminal, session.frames[i])) << "frame " << i;
    EXPECT_EQ(terminal.CursorColumn(), session.frames[i].cursorColumn) << "frame " << i;
    EXPECT_EQ(terminal.CursorRow(), session.frames[i].cursorRow) << "frame " << i;
    EXPECT_EQ(terminal.CursorShown(), pc::CursorVisible(session.frames[i])) << "frame " << i;
    if (i == session.firstScreen) {
      EXPECT_LE(bytes, 2000u) << "start-up and the first screen";
    }
  }
  for (size_t t : session.ticks) {
    const std::string tick = pc::RenderFrame(session.frames[t - 1], session.frames[t], false);
    std::string shown;
    for (char c : tick)
      shown += c == '\x1b' ? std::string("ESC") : std::string(1, c);
    EXPECT_LE(tick.size(), 20u) << "tick at frame " << t << ": " << shown;
  }
  EXPECT_EQ(terminal.UnexpectedControls(), 0);
  EXPECT_EQ(terminal.UnexpectedSequences(), 0);
  EXPECT_EQ(terminal.WrapsUsed(), 0);
  EXPECT_EQ(terminal.MovesFromHeldWrap(), 0);
  EXPECT_EQ(terminal.Scrolls(), 0);
}

TEST_F(SessionFrames, ATmuxPaneShowsTheCallFrameForFrame) {
  if (!TmuxPane::Available()) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "tmux is needed here";
    GTEST_SKIP() << "tmux is not installed";
  }
  Run();
  // The bytes up to each checkpoint in a file of their own; the pane draws them in raw mode,
  // one file per key.
  ScratchDir play;
  size_t from = 0;
  std::vector<size_t> stops = session.checkpoints;
  stops.push_back(session.frames.size() - 1);
  for (size_t c = 0; c < stops.size(); ++c) {
    std::string chunk;
    for (size_t i = from; i <= stops[c]; ++i)
      chunk += pc::RenderFrame(i == 0 ? Frame{} : session.frames[i - 1], session.frames[i], i == 0);
    from = stops[c] + 1;
    play.Write("chunk" + std::string(1, static_cast<char>('a' + c)), chunk);
  }
  TmuxOptions options;
  options.directory = play.Path();
  TmuxPane pane({"sh", "-c",
                 "stty raw -echo; for f in chunk*; do cat \"$f\"; head -c1 >/dev/null; done; "
                 "sleep 60"},
                options);
  ASSERT_TRUE(pane.Started());
  for (size_t c = 0; c < stops.size(); ++c) {
    const Frame& f = session.frames[stops[c]];
    ::testing::AssertionResult shows = ::testing::AssertionFailure();
    pane.WaitFor([&] { return static_cast<bool>(shows = ShowsFrame(pane.Screen(), f)); });
    EXPECT_TRUE(shows) << "checkpoint " << c << ", frame " << stops[c];
    EXPECT_EQ(pane.Query("#{cursor_x},#{cursor_y}"),
              std::to_string(f.cursorColumn) + "," + std::to_string(f.cursorRow))
        << "checkpoint " << c;
    EXPECT_EQ(pane.Query("#{cursor_flag}"), pc::CursorVisible(f) ? "1" : "0") << "checkpoint " << c;
    pane.Type("x");
  }
}

}  // namespace
