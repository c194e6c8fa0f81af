// What a door says reaches the sysop's terminal as text only: a hostile door's refusal, hello
// and end line full of terminal sequences (a window title, a clipboard write, a reset, C1
// controls) go through korvex-watch's list, its "refused:" line and its end line as printable
// text, and a real terminal (tmux) keeps its title and its paste buffers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/integration/fake_watch_door.h"
#include "tests/integration/watch_run.h"
#include "tests/support/child_process.h"
#include "tests/support/hex.h"
#include "tests/support/required_tool.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_pane.h"

namespace {

// The refusal of the audit: an OSC 52 clipboard write of "rm -rf ~", an OSC 2 title, a reset,
// and an 8-bit OSC.
const std::string kHostile =
    "busy \x1b]52;c;cm0gLXJmIH4=\x07\x1b]2;TITLE\x07\x1b"
    "c\x9dh";

// Why `bytes` is no printable text (line ends apart), or empty when it is: ASCII from blank to
// tilde and whole UTF-8 characters from U+00A0 up, none overlong, no surrogate.
std::string NotText(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\n' || (c >= 0x20 && c < 0x7F)) {
      ++i;
      continue;
    }
    const size_t n = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (n == 0 || i + n > bytes.size()) return "byte " + Hex(std::string(1, bytes[i]));
    uint32_t cp = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      const auto b = static_cast<unsigned char>(bytes[i + k]);
      if ((b & 0xC0) != 0x80) return "a cut character at " + std::to_string(i);
      cp = cp << 6 | (b & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp < 0xA0 || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF)
      return "U+" + std::to_string(cp) + " at " + std::to_string(i);
    i += n;
  }
  return "";
}

class WatchTextTest : public ::testing::Test {
 protected:
  void SetUp() override { mkdir(dir.c_str(), 0700); }
  ScratchDir scratch;
  std::string dir = scratch.File("watch");
};

TEST_F(WatchTextTest, ARefusalIsPrintedAsTextInTheListAndTheRefusedLine) {
  FakeWatchDoor door(dir + "/node1.sock", scratch.File("record"), {"--refuse", kHostile});
  ASSERT_TRUE(door.Ready());
  const WatchRan list = RunWatch(scratch, {"-d", dir});
  EXPECT_EQ(list.code, 0);
  EXPECT_NE(list.out.find("(refused: busy "), std::string::npos) << list.out;
  EXPECT_EQ(NotText(list.out), "") << Hex(list.out);
  EXPECT_EQ(NotText(list.err), "") << Hex(list.err);
  const WatchRan attach = RunWatch(scratch, {"-d", dir, "1"});
  EXPECT_EQ(attach.code, 1);
  EXPECT_NE(attach.err.find("refused: busy "), std::string::npos) << attach.err;
  EXPECT_EQ(NotText(attach.err), "") << Hex(attach.err);
}

TEST_F(WatchTextTest, AHellosFieldsArePrintedAsText) {
  const std::string hello =
      "korvex-watch 1\nnode=1\npid=4242\ncaller=\xc3\x85SA\x7f\x9b"
      "2J\xc2\x9b"
      "6n\xe0\x82\x9b\xed\xa0\x80\xc0\xaf\xf4\x90\x80\x80\n"
      "left=none\nline=fd:3\xc2\x9d"
      "2;TITLE\xc2\x9c\nstart=0\nrunning=31\n";
  FakeWatchDoor door(dir + "/node1.sock", scratch.File("record"), {"--hello", hello});
  ASSERT_TRUE(door.Ready());
  const WatchRan list = RunWatch(scratch, {"-d", dir});
  EXPECT_EQ(list.code, 0);
  // The name's one real letter beyond ASCII is kept.
  EXPECT_NE(list.out.find("   1     4242  \xc3\x85SA?"), std::string::npos) << list.out;
  EXPECT_EQ(NotText(list.out), "") << Hex(list.out);
}

// In a real terminal: the list of a refusing door, then the end line of a door that ends with
// sequences in its reason. The pane's title stays, and no paste buffer is made.
TEST_F(WatchTextTest, ATerminalKeepsItsTitleAndClipboard) {
  REQUIRE_TOOL(TmuxPane::Available(), "tmux");
  FakeWatchDoor refusing(dir + "/node1.sock", scratch.File("record1"), {"--refuse", kHostile});
  FakeWatchDoor ending(dir + "/node2.sock", scratch.File("record2"),
                       {"--end", "end reason=key \x1b]2;TITLE\x07\x1b]52;c;cm0gLXJmIH4=\x07 x"});
  ASSERT_TRUE(refusing.Ready());
  ASSERT_TRUE(ending.Ready());
  TmuxPane pane({"sh", "-c",
                 "read go; " + kWatch + " -d " + dir + "; " + kWatch + " -d " + dir + " 1; exec " +
                     kWatch + " -d " + dir + " 2"});
  ASSERT_TRUE(pane.Started());
  const std::string title = pane.Query("#{pane_title}");
  // A terminal that lets programs set its clipboard, as many do.
  pane.Tmux({"set", "-g", "set-clipboard", "on"});
  pane.Tmux({"set", "-g", "allow-rename", "on"});
  pane.SendKeys({"Enter"});
  EXPECT_EQ(pane.WaitForExit(), 0);
  EXPECT_TRUE(pane.WaitForText("Node 1 ended: reason=key"));
  EXPECT_EQ(pane.Query("#{pane_title}"), title);
  EXPECT_EQ(pane.Tmux({"list-buffers"}).value_or("?"), "");
  EXPECT_TRUE(pane.TerminalModeRestored());
}

}  // namespace
