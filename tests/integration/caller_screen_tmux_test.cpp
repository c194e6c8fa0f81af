// What a caller's terminal shows of the door's bytes: the bytes showdisc sent over the line, fed
// to a real terminal (a tmux pane). A BBS caller's terminal speaks code page 437 and homes the
// cursor on a screen clear; the pane speaks UTF-8 and does not home, so the bytes go through the
// door's own UTF-8 filter first, which turns them into UTF-8 and homes after each clear.
#include <gtest/gtest.h>

#include "pc/codec/charset.h"
#include "tests/integration/door_run.h"
#include "tests/support/required_tool.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_pane.h"

namespace {

std::string AsCallerTerminalShowsIt(const std::string& bytes) {
  pc::CharsetFilter filter(pc::Charset::kUtf8);
  std::string out;
  filter.Encode(bytes, out);
  return out;
}

TEST(CallerScreen, ATerminalShowsTheFinishedScreen) {
  REQUIRE_TOOL(TmuxPane::Available(), "tmux");
  DoorRun door;
  door.node.Write("tavo.bbs", "Encarta 97\r\n");
  door.node.Write("tavo.cfg", ConfigText({"BBSTYPE DOORSYS", "BBSNAME The Copper Kettle BBS"}));
  door.node.Write("DOOR.SYS", DoorSysText(1, "John Smith", 60, "GR"));
  door.Start();
  door.AnswerRipWith("xxxxxxxxxxxxxx");
  ASSERT_TRUE(door.WaitForCaller("\x1B[21;33f"));
  const std::string received = door.Received();
  door.CallerTypes("x");
  ASSERT_EQ(door.WaitForExit(), 0);

  ScratchDir dir;
  dir.Write("caller.bin", AsCallerTerminalShowsIt(received));
  TmuxOptions options;
  options.directory = dir.Path();
  TmuxPane pane({"sh", "-c", "cat caller.bin; sleep 30"}, options);
  ASSERT_TRUE(pane.WaitForText("Varnek Discora? 1.10"));
  const AnsiScreen s = pane.Screen();
  EXPECT_EQ(s.Row(3, 7, 3), "█▀▀") << "frame top on row 4";
  EXPECT_EQ(s.Row(12, 7, 3), "█▄▄") << "frame bottom on row 13";
  EXPECT_EQ(s.Row(8, 38, 21), "The Copper Kettle BBS");
  EXPECT_EQ(s.Row(10, 44, 10), "Encarta 97");
  EXPECT_EQ(s.Attr(44, 10), 0x1E) << "the title in yellow on blue";
  EXPECT_EQ(s.Row(20, 20, 48), "Press [ENTER] To Return To The Copper Kettle BBS");
  EXPECT_EQ(s.Row(23, 0, 26), "   Varnek Discora? 1.10   ");
  EXPECT_EQ(s.Attr(0, 23), 0x3A) << "the bar in light green on cyan";
  EXPECT_EQ(s.Attr(26, 23), 0x1A) << "blue for the rest of the bar's row";
  EXPECT_EQ(pane.Query("#{cursor_x},#{cursor_y}"), "32,20") << "parked on the prompt's ]";
}

}  // namespace
