// showdisc reached from a stock telnet client: Debian's telnet in a tmux pane dials the door's
// loopback listener, with the door started as a BBS would start it, through each backend.
//
// The pane is a UTF-8 terminal and the screen's frame is drawn in CP437 block characters, which
// it cannot show as such (it takes them for broken UTF-8, and the text between them shifts); so
// only the texts the door places with a cursor move are checked, at their rows and columns.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "tests/integration/door_run.h"
#include "tests/pc/line_peer.h"
#include "tests/support/child_process.h"
#include "tests/support/required_tool.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_pane.h"

namespace {

constexpr const char* kTelnet = "/usr/bin/telnet";

class TelnetClient : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    REQUIRE_TOOL(access(kTelnet, X_OK) == 0, "telnet");
    REQUIRE_TOOL(TmuxPane::Available(), "tmux");
    std::vector<std::string> config = {"BBSTYPE DOORSYS", "BBSNAME The Copper Kettle BBS"};
    if (*GetParam() != '\0') config.push_back(GetParam());
    node.Write("tavo.cfg", ConfigText(config));
    node.Write("tavo.bbs", "Encarta 97\r\n");
    node.Write("DOOR.SYS", DoorSysText(1, "John Smith", 60, "GR"));
  }

  // Starts the door on the listener and, once it listens, telnet in the pane.
  void Dial() {
    port = FreeLoopbackPort();
    ChildOptions o;
    o.program = "showdisc";
    o.cwd = node.Path();
    o.env = {"KORVEX_COM1=tcp:127.0.0.1:" + std::to_string(port), "KORVEX_CONSOLE=none",
             "KORVEX_MACHINE="};
    o.stderrPath = node.File("stderr.txt");
    door = std::make_unique<ChildProcess>(o);
    for (int i = 0; i < 500 && !ListeningOnLoopback(port) && !door->Wait(0); ++i)
      usleep(10000);
    ASSERT_TRUE(ListeningOnLoopback(port)) << "the door does not listen";
    pane = std::make_unique<TmuxPane>(
        std::vector<std::string>{kTelnet, "127.0.0.1", std::to_string(port)});
    ASSERT_TRUE(pane->Started());
  }

  ScratchDir node;
  int port = 0;
  std::unique_ptr<ChildProcess> door;
  std::unique_ptr<TmuxPane> pane;
};

std::string BackendName(const ::testing::TestParamInfo<const char*>& info) {
  return *info.param == '\0' ? "Internal" : info.param;
}

TEST_P(TelnetClient, ShowsTheDiscScreenAndOneKeyEndsTheDoor) {
  Dial();
  ASSERT_TRUE(pane->WaitForText("Press [ENTER] To Return To The Copper Kettle BBS", 20000))
      << pane->Capture();
  ASSERT_TRUE(pane->WaitForText("Varnek Discora? 1.10")) << pane->Capture();
  const AnsiScreen s = pane->Screen();
  EXPECT_EQ(s.Row(20, 20, 48), "Press [ENTER] To Return To The Copper Kettle BBS");
  EXPECT_EQ(s.Row(23, 0, 26), "   Varnek Discora? 1.10   ");
  EXPECT_EQ(s.Attr(0, 23), 0x3A) << "light green on cyan";
  EXPECT_EQ(s.Row(8, 38, 21), "The Copper Kettle BBS");
  EXPECT_EQ(s.Row(10, 44, 10), "Encarta 97");
  // Character mode: the key goes at once, without Enter, and it is the door's one key.
  pane->Type("q");
  ASSERT_TRUE(door->Wait(20000)) << "the key did not reach the door";
  EXPECT_EQ(door->ExitCode(), 0);
  EXPECT_TRUE(pane->WaitForText("Connection closed by foreign host.")) << pane->Capture();
}

INSTANTIATE_TEST_SUITE_P(EveryBackend, TelnetClient, ::testing::Values("", "FOSSIL"), BackendName);

}  // namespace
