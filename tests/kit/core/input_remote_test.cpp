#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kit/core/input.h"
#include "kit/core/output.h"
#include "kit/state/door_state.h"
#include "pc/host/clock.h"
#include "pc/host/keyboard.h"
#include "tests/support/caller_terminal.h"
#include "tests/support/kit_fixture.h"

using namespace korvex;

namespace {

class RemoteInputTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    StartRemote();
    Door.StatusRedraw = false;
  }
};

TEST_F(RemoteInputTest, AKeyFromTheCallerEndsTheWait) {
  caller.Type("k");
  EXPECT_EQ(ReadKey(), 'k');
  EXPECT_TRUE(Door.RemoteKeyed);
}

TEST_F(RemoteInputTest, ANulFromTheCallerIsTakenButIsNoKey) {
  caller.Type(std::string("\0", 1) + "z");
  EXPECT_EQ(WaitKey(), 'z');
  EXPECT_TRUE(Door.RemoteKeyed);
  EXPECT_TRUE(caller.input.empty());
}

// Enter from a terminal on a raw line is CR LF: the LF is no key, in this wait or the next, and
// it does not count as the caller keying. A LF on its own, or after another byte, is a key.
TEST_F(RemoteInputTest, ALineFeedRightAfterACarriageReturnCountsAsNothing) {
  caller.Type("\r\nx");
  EXPECT_EQ(ReadKey(), '\r');
  EXPECT_EQ(ReadKey(), 'x') << "the LF is no key";
  caller.Type("\r\n");
  EXPECT_EQ(ReadKey(), '\r');
  TypeLocal("s");
  EXPECT_EQ(ReadKey(), 's');
  EXPECT_FALSE(Door.RemoteKeyed) << "taking the LF is no keying by the caller";
  EXPECT_TRUE(caller.input.empty());

  caller.Type("\n");
  EXPECT_EQ(ReadKey(), '\n');
  caller.Type("a\n\r\r\n\n");
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(ReadKey(), '\n');
  EXPECT_EQ(ReadKey(), '\r');
  EXPECT_EQ(ReadKey(), '\r');
  EXPECT_EQ(ReadKey(), '\n') << "only the one LF right after the CR is passed over";
}

TEST_F(RemoteInputTest, CtrlAAndCtrlNFromTheCallerAreSwallowed) {
  caller.Type(
      "\x01\x0E"
      "y");
  EXPECT_EQ(ReadKey(), 'y');
}

TEST_F(RemoteInputTest, ALocalKeyInTheSamePassWinsAndTheCallersByteIsLost) {
  caller.Type("r");
  TypeLocal("l");
  EXPECT_EQ(WaitKey(), 'l');
  EXPECT_TRUE(Door.RemoteKeyed) << "a byte was taken from the caller in that pass";
  EXPECT_TRUE(caller.input.empty());
}

TEST_F(RemoteInputTest, AFunctionKeyInThatPassConsumesBothAndTheWaitGoesOn) {
  caller.Type("r");
  PressFunctionKey(7);
  TypeLocal("n");
  EXPECT_EQ(WaitKey(), 'n');
  EXPECT_EQ(Door.TimeAdjust, 5);
}

TEST_F(RemoteInputTest, CarrierLossDuringTheWaitEndsTheDoor) {
  caller.carrier = false;
  EXPECT_EQ(ExitCodeOf([] { ReadKey(); }), 0);
  EXPECT_TRUE(Door.CarrierDropped);
}

TEST_F(RemoteInputTest, TheTimeLimitSendsALineEndToTheCaller) {
  Door.TimeLeft = 0;
  EXPECT_EQ(ExitCodeOf([] { ReadKey(); }), 0);
  EXPECT_EQ(caller.sent, "\r\n");
  EXPECT_TRUE(Door.TimeExpired);
}

TEST_F(RemoteInputTest, F10SendsTheEjectMessage) {
  PressFunctionKey(10);
  EXPECT_EQ(ExitCodeOf([] { ReadKey(); }), 0);
  EXPECT_EQ(caller.sent,
            "\r\n\r\n\x1B[1;37m"
            "The SYSOP has terminated the game and is returning you to the BBS!");
}

// A caller who types only once the sysop's keys have all been read, so the two sides take turns.
class PoliteCaller : public MemoryLine {
 public:
  bool ByteReady() const override { return !input.empty() && !pc::KeyInBuffer(); }
};

class ChatRemoteTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    pc::SetComLineForTest(1, &polite);
    StartRemote();
    Door.StatusRedraw = false;
    // Once both sides have run out of keys the caller's time is up: the door ends with the chat
    // still on the screens.
    pc::SetMonotonicClockForTest([this] {
      constexpr uint64_t kTwoHoursMs = 2 * 3600 * 1000;
      return pc::KeyInBuffer() || !polite.input.empty() ? clock.ms : clock.ms + kTwoHoursMs;
    });
  }
  PoliteCaller polite;
};

// A caller's terminal on a raw line sends CR LF for Enter: the chat stays single-spaced on both
// screens.
TEST_F(ChatRemoteTest, ACallersCrLfStartsOneNewLine) {
  PressFunctionKey(2);
  polite.Type("hello\r\nworld\r\n");
  EXPECT_EQ(ExitCodeOf([] { ReadKey(); }), 0);

  CallerTerminal terminal;
  terminal.Feed(polite.sent);
  for (const auto& screen :
       {std::function<std::string(int)>([&](int row) { return terminal.Text(1, row, 7); }),
        std::function<std::string(int)>([](int row) { return ScreenText(1, row, 7); })}) {
    EXPECT_EQ(screen(20), "\xAFhello ");
    EXPECT_EQ(screen(21), "\xAFworld ");
    EXPECT_EQ(screen(22), "\xAF      ");
  }
  EXPECT_EQ(polite.sent.find('\n' + std::string("\n")), std::string::npos);
}

TEST_F(ChatRemoteTest, EachSideTypesInItsOwnColourOnBothScreens) {
  PressFunctionKey(2);
  TypeLocal("ab");
  polite.Type(std::string("cd") + std::string("\0", 1));
  EXPECT_EQ(ExitCodeOf([] { ReadKey(); }), 0);

  CallerTerminal terminal;
  terminal.Feed(polite.sent);
  EXPECT_EQ(terminal.Unknown(), "");
  EXPECT_EQ(terminal.Text(1, 19, 55), " The SYSOP wants to chat with you.       [ESC] to exit.");
  EXPECT_EQ(terminal.Attr(2, 19), 0x60);
  EXPECT_EQ(terminal.Text(1, 20, 6),
            "\xAF"
            "abcd ");
  EXPECT_EQ(terminal.Attr(2, 20), 0x0B);
  EXPECT_EQ(terminal.Attr(3, 20), 0x0B);
  EXPECT_EQ(terminal.Attr(4, 20), 0x0E);
  EXPECT_EQ(terminal.Attr(5, 20), 0x0E);
  EXPECT_EQ(ScreenText(1, 20, 6),
            "\xAF"
            "abcd ");
  EXPECT_EQ(ScreenAttr(2, 20), 0x0B);
  EXPECT_EQ(ScreenAttr(4, 20), 0x0E);
  // One colour change per change of side, none while a side keeps typing.
  EXPECT_NE(polite.sent.find("\xAF\x1B[1;36mab\x1B[33mcd"), std::string::npos);
}

// Control bytes either side types are text in the chat: the sysop's screen draws their glyphs
// (no bell, no line feed, no tab), and the line goes on after them as after any letter.
TEST_F(ChatRemoteTest, ControlBytesAreDrawnAsTheirGlyphsOnTheSysopsScreen) {
  PressFunctionKey(2);
  TypeLocal("s\a");
  polite.Type(std::string("a\ab\vc\nd\te\ff\x02g") + std::string("\0", 1));
  EXPECT_EQ(ExitCodeOf([] { ReadKey(); }), 0);
  EXPECT_EQ(ScreenText(1, 20, 17), "\xAFs\aa\ab\vc\nd\te\ff\x02g ");
  EXPECT_EQ(ScreenAttr(3, 20), 0x0B) << "the sysop's own";
  EXPECT_EQ(ScreenAttr(5, 20), 0x0E) << "the caller's";
  EXPECT_EQ(ScreenText(1, 21, 3), "   ") << "nothing moved to the next row";
}

}  // namespace
