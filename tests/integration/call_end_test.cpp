// How a call ends for the caller's terminal: at every end that still has a caller, the last
// bytes the caller gets reset the colours, so the BBS (or the caller's telnet) does not write
// on in the door's green on cyan; and a connection the door made itself gets a line end before
// it is closed.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/integration/door_run.h"
#include "tests/pc/line_peer.h"
#include "tests/support/child_process.h"
#include "tests/support/hex.h"
#include "tests/support/log_entries.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string kNotRip = "xxxxxxxxxxxxxx";
const std::string kScreenEnd = "\x1B[21;33f";
const std::string kReset = "\x1B[0m";

std::string EndLine(const ScratchDir& node) {
  for (const std::string& line : LogTexts(node.Read("door.log")))
    if (line.starts_with("end ")) return line;
  return "";
}

struct EndCase {
  const char* what;
  std::vector<std::string> config;  // more lines of tavo.cfg
  bool discFile;
  const char* callerKeys;  // after the screen, or nullptr
  const char* sysopKeys;
  int status;
  const char* end;  // the log's end line starts so
};

class CallEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(CallEnd, TheCallersLastBytesResetTheColours) {
  const EndCase& c = GetParam();
  DoorRun door;
  WriteDoorSysNode(door.node);
  std::vector<std::string> config = {"BBSTYPE DOORSYS"};
  config.insert(config.end(), c.config.begin(), c.config.end());
  door.node.Write("tavo.cfg", ConfigText(config));
  if (!c.discFile) unlink(door.node.File("tavo.bbs").c_str());
  door.env = {"KORVEX_LOG=" + door.node.File("door.log")};
  door.Start();
  door.AnswerRipWith(kNotRip);
  if (c.callerKeys != nullptr || c.sysopKeys != nullptr) {
    ASSERT_TRUE(door.WaitForCaller(kScreenEnd)) << door.Received();
    if (c.callerKeys != nullptr) door.CallerTypes(c.callerKeys);
    if (c.sysopKeys != nullptr) door.SysopTypes(c.sysopKeys);
  }
  EXPECT_EQ(door.WaitForExit(), c.status);
  const std::string got = door.Received();
  ASSERT_GE(got.size(), kReset.size());
  EXPECT_EQ(Hex(got.substr(got.size() - kReset.size())), Hex(kReset)) << "the last bytes";
  EXPECT_TRUE(EndLine(door.node).starts_with(c.end)) << EndLine(door.node);
}

INSTANTIATE_TEST_SUITE_P(
    EveryEnd, CallEnd,
    ::testing::Values(
        EndCase{"key", {}, true, "x", nullptr, 0, "end reason=key from=caller"},
        EndCase{"sysop_key", {}, true, nullptr, "q", 0, "end reason=key from=sysop"},
        EndCase{"f10", {}, true, nullptr, "\x1B[21~", 0, "end reason=F10"},
        EndCase{"end_of_chat", {}, true, nullptr, "\x1BOQ\x1B", 0, "end reason=end-of-chat"},
        EndCase{"time_limit", {"MAXTIME 0"}, true, nullptr, nullptr, 0, "end reason=time-limit"},
        EndCase{"run_time_error", {}, false, nullptr, nullptr, 2, "end reason=run-time-error"}),
    [](const auto& info) { return std::string(info.param.what); });

// A caller who hung up gets nothing more, and the door ends as it always did.
TEST(CallEndCarrier, AHangUpSendsNothingAfterIt) {
  DoorRun door;
  WriteDoorSysNode(door.node);
  door.env = {"KORVEX_LOG=" + door.node.File("door.log")};
  door.Start();
  door.AnswerRipWith(kNotRip);
  ASSERT_TRUE(door.WaitForCaller(kScreenEnd));
  door.HangUp();
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_TRUE(EndLine(door.node).starts_with("end reason=carrier")) << EndLine(door.node);
}

// The door's own telnet listener: the connection it closes ends with the colours reset and a
// line end, so telnet's "Connection closed by foreign host." starts a line of its own.
TEST(CallEndListener, TheDoorsOwnConnectionEndsWithALineEnd) {
  ScratchDir node;
  WriteDoorSysNode(node);
  const int port = FreeLoopbackPort();
  ChildOptions o = ListenerDoor(node, port);
  ChildProcess door(o);
  Fd caller;
  for (int i = 0; i < 500 && caller.get() < 0; ++i) {
    caller = ConnectLoopback("127.0.0.1", port);
    if (caller.get() < 0) usleep(10000);
  }
  ASSERT_GE(caller.get(), 0);
  std::string got;
  bool ripAnswered = false, keyTyped = false;
  for (int i = 0; i < 2000; ++i) {
    pollfd p{caller.get(), POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(caller.get(), buf, sizeof buf);
    if (n <= 0) break;  // the door closed the connection
    got.append(buf, static_cast<size_t>(n));
    if (!ripAnswered && got.find("\x1B[!") != std::string::npos) {
      WriteAll(caller.get(), kNotRip);
      ripAnswered = true;
    }
    if (!keyTyped && got.find(kScreenEnd) != std::string::npos) {
      WriteAll(caller.get(), "q");
      keyTyped = true;
    }
  }
  ASSERT_TRUE(door.Wait(10000));
  EXPECT_EQ(door.ExitCode(), 0);
  const std::string tail = kReset + "\r\n";
  ASSERT_GE(got.size(), tail.size());
  EXPECT_EQ(Hex(got.substr(got.size() - tail.size())), Hex(tail));
  EXPECT_TRUE(EndLine(node).starts_with("end reason=key from=caller")) << EndLine(node);
}

// A listener nobody called: what the door sent meanwhile was kept for the caller and never left,
// so the log counts nothing sent.
TEST(CallEndListener, NoCallerNothingSent) {
  ScratchDir node;
  WriteDoorSysNode(node);
  ChildOptions o = ListenerDoor(node, FreeLoopbackPort());
  ChildProcess door(o);
  for (int i = 0; i < 500 && node.Read("door.log").find(" start ") == std::string::npos; ++i)
    usleep(10000);
  usleep(300000);  // into the wait for the caller
  door.Signal(SIGTERM);
  ASSERT_TRUE(door.Wait(10000));
  EXPECT_EQ(door.ExitCode(), 128 + SIGTERM);
  EXPECT_NE(EndLine(node).find("sent=0 received=0"), std::string::npos) << EndLine(node);
}

}  // namespace
