#include <gtest/gtest.h>

#include "kit/console/console.h"
#include "kit/core/chat.h"
#include "kit/core/input.h"
#include "kit/state/door_state.h"
#include "pc/host/clock.h"
#include "pc/host/keyboard.h"
#include "tests/support/kit_fixture.h"

using namespace korvex;

namespace {

const std::string kPrompt = "\xAF";

// The chat runs inside key waits and clears its area when it ends, so these tests look at the
// screen in the middle of it: once the typed keys have run out, the clock jumps past the
// caller's time, and the status update of the next wait ends the door with the chat on screen.
class ChatTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    StartLocal();
    Door.StatusRedraw = false;
    pc::SetMonotonicClockForTest([this] {
      constexpr uint64_t kTwoHoursMs = 2 * 3600 * 1000;
      return pc::KeyInBuffer() ? clock.ms : clock.ms + kTwoHoursMs;
    });
  }
  // Types the keys into a running chat and stops it after the last one.
  void ChatUntilKeysRunOut(const std::string& keys) {
    TypeLocal(keys);
    PressFunctionKey(9);  // does nothing; the wait that takes it runs the ending update
    Door.InChat = true;
    EXPECT_EQ(ExitCodeOf([] { SysopChat(); }), 0);
  }
  std::string AreaRow(int row, int length) { return ScreenText(1, row, length); }
};

TEST_F(ChatTest, HeaderAndPromptOpenTheChat) {
  ChatUntilKeysRunOut("hi");
  EXPECT_EQ(ScreenText(1, 19, 56), " The SYSOP wants to chat with you.       [ESC] to exit. ");
  EXPECT_EQ(ScreenAttr(1, 19), 0x60);
  EXPECT_EQ(ScreenAttr(80, 19), 0x60);
  EXPECT_EQ(AreaRow(20, 4), kPrompt + "hi ");
  EXPECT_EQ(ScreenAttr(2, 20), 0x0B) << "the sysop types in light cyan";
}

TEST_F(ChatTest, EscapeEndsTheChatAndClearsTheAreaHeaderIncluded) {
  Door.StatusLine = false;
  TypeLocal("hello\x1B");
  Door.InChat = true;
  SysopChat();
  for (int row = 19; row <= 24; ++row)
    EXPECT_EQ(ScreenRow(row), std::string(80, ' ')) << row;
  EXPECT_EQ(ScreenAttr(1, 19), 0x07);
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 24);
}

TEST_F(ChatTest, BackspaceErasesAndShortensThePendingWord) {
  // "hello", backspace, then enough to wrap without a space: the word carried is "hell" + more.
  ChatUntilKeysRunOut(std::string("x hello\b") + std::string(70, 'y'));
  // The space came at column 3 (space column 4); passing column 75 erases back to it.
  EXPECT_EQ(AreaRow(20, 4), kPrompt + "x  ");
  EXPECT_EQ(ScreenText(1, 21, 5), "helly");
}

TEST_F(ChatTest, BackspaceRightAfterThePromptErasesIt) {
  ChatUntilKeysRunOut("\b");
  EXPECT_EQ(AreaRow(20, 2), "  ");
  EXPECT_EQ(console::WhereX(), 1);
}

TEST_F(ChatTest, ALineWithNoSpaceBreaksPastColumn75WithoutErasing) {
  ChatUntilKeysRunOut(std::string(76, 'a') + "b");
  // The letter typed in column 75 moves the cursor past it: the line breaks there.
  EXPECT_EQ(AreaRow(20, 76), kPrompt + std::string(74, 'a') + " ");
  EXPECT_EQ(ScreenText(1, 21, 4), "aab ") << "a wrapped line has no prompt";
}

TEST_F(ChatTest, ALongWordAfterASpaceAtColumn60MovesToTheNextLine) {
  // Prompt in column 1, 58 letters in 2-59, the space in column 60: space column 61.
  ChatUntilKeysRunOut(std::string(58, 'a') + " " + std::string(16, 'w'));
  EXPECT_EQ(AreaRow(20, 61), kPrompt + std::string(58, 'a') + "  ");
  EXPECT_EQ(ScreenText(61, 20, 16), std::string(16, ' '));
  EXPECT_EQ(ScreenText(1, 21, 17), std::string(16, 'w') + " ");
}

TEST_F(ChatTest, EnterOnRow21ClearsTheLowerHalf) {
  // Fill rows 22-24 with something first, as an earlier round of the chat would have.
  for (int row = 22; row <= 24; ++row) {
    console::GotoXY(1, row);
    console::Write("old");
  }
  ChatUntilKeysRunOut("one\rtwo\r");
  EXPECT_EQ(AreaRow(20, 4), kPrompt + "one");
  EXPECT_EQ(AreaRow(21, 4), kPrompt + "two");
  EXPECT_EQ(AreaRow(22, 4), kPrompt + "   ");
  EXPECT_EQ(AreaRow(23, 3), "   ");
  EXPECT_EQ(AreaRow(24, 3), "   ");
}

TEST_F(ChatTest, EnterOnRow24ClearsTheUpperHalfAndGoesOnAtRow19) {
  ChatUntilKeysRunOut("a\rb\rc\rd\re\rf");
  EXPECT_EQ(AreaRow(19, 3), kPrompt + "f ") << "the header is gone";
  EXPECT_EQ(ScreenRow(20), std::string(80, ' '));
  EXPECT_EQ(AreaRow(24, 3), kPrompt + "e ");
}

TEST_F(ChatTest, F2DuringTheChatIsIgnoredAndF7StillWorks) {
  PressFunctionKey(2);
  PressFunctionKey(7);
  ChatUntilKeysRunOut("ok");
  EXPECT_EQ(AreaRow(20, 3), kPrompt + "ok");
  EXPECT_EQ(Door.TimeAdjust, 5);
}

}  // namespace
