// Whom root's korvex-watch believes: a local user (uid 65534) who makes the directory root's
// watcher looks in, before root's first door does, and serves a fake door in it that asks for
// root's password. The watcher must not list it, not attach to it, and send it nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/integration/fake_watch_door.h"
#include "tests/integration/watch_run.h"
#include "tests/support/child_process.h"
#include "tests/support/required_tool.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_pane.h"

namespace {

constexpr int kNobody = 65534;

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool WaitForFile(const std::string& path, int timeoutMs = 10000) {
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    if (access(path.c_str(), F_OK) == 0) return true;
    usleep(10000);
  }
  return false;
}

// Where the attacker's directory is, as root's watcher finds it without -d.
struct Place {
  const char* name;
  bool privateTmp;  // /tmp/korvex-0, in a /tmp of the test's own (a mount namespace)
};

class WatchTrustTest : public ::testing::TestWithParam<Place> {
 protected:
  void SetUp() override {
    if (getuid() != 0) GTEST_SKIP() << "needs root to play another user";
    REQUIRE_TOOL(TmuxPane::Available(), "tmux");
    REQUIRE_TOOL(access("/usr/bin/setpriv", X_OK) == 0, "setpriv");
    chmod(scratch.Path().c_str(), 0711);
    // base: a directory the attacker may write in, as root's watcher sees it (inside) and as
    // this test sees it (outside).
    if (GetParam().privateTmp) {
      outside = scratch.File("tmp");
      mkdir(outside.c_str(), 0777);
      chmod(outside.c_str(), 01777);
      inside = "/tmp";
      dir = "/tmp/korvex-0";
      // The test's /tmp hides the real one, and the build may be in it (a checkout under
      // /tmp): the two programs go along, into the /tmp they run in.
      mkdir((outside + "/bin").c_str(), 0755);
      std::filesystem::copy_file(kWatch, outside + "/bin/korvex-watch");
      std::filesystem::copy_file(FakeWatchDoorPath(), outside + "/bin/fake_watch_door");
      watch = "/tmp/bin/korvex-watch";
      fakeDoor = "/tmp/bin/fake_watch_door";
    } else {
      // Root's XDG_RUNTIME_DIR kept from the user's login (sudo -E): the user's own.
      outside = inside = scratch.File("run");
      mkdir(outside.c_str(), 0700);
      chown(outside.c_str(), kNobody, kNobody);
      dir = inside + "/korvex";
    }
  }
  // What root runs: the watcher with the default directory's variables as the case has them.
  std::string Watcher() const {
    std::string w = "env -u KORVEX_WATCH_DIR ";
    w += GetParam().privateTmp ? "-u XDG_RUNTIME_DIR " : "XDG_RUNTIME_DIR=" + inside + " ";
    return w + watch;
  }
  // The attacker makes the directory and serves the fake door in it; root lists the doors, then
  // attaches to node 1 in the pane.
  std::vector<std::string> Script() const {
    const std::string& door = fakeDoor;
    std::string s =
        "B=" + inside + "; D=" + dir + "\n" +
        "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups sh -c "
        "'mkdir -m 0700 \"$0\" && exec \"$1\" \"$0/node1.sock\" \"$2\"' \"$D\" " +
        door + " \"$B/record\" &\n" +
        "echo $! > \"$B/door.pid\"\n"
        "i=0; until grep -q ready \"$B/record\" 2>/dev/null || [ $i -gt 500 ]; do sleep 0.02; "
        "i=$((i+1)); done\n" +
        Watcher() + " > \"$B/list.out\" 2> \"$B/list.err\"; echo $? > \"$B/list.code\"\n" +
        "exec " + Watcher() + " 1\n";
    if (GetParam().privateTmp)
      return {"unshare", "-m", "sh", "-c", "mount --bind " + outside + " /tmp && " + s};
    return {"sh", "-c", s};
  }
  std::string Outside(const std::string& name) const { return outside + "/" + name; }

  ScratchDir scratch;
  std::string outside, inside, dir;
  std::string watch = kWatch, fakeDoor = FakeWatchDoorPath();  // as root runs them
};

TEST_P(WatchTrustTest, RootsWatcherNeitherListsNorAttachesToAnotherUsersDoor) {
  TmuxPane pane(Script());
  ASSERT_TRUE(pane.Started());
  struct DoorGone {
    std::string pidFile;
    ~DoorGone() {
      const int pid = std::atoi(ReadFile(pidFile).c_str());
      if (pid > 0) kill(pid, SIGKILL);
    }
  } gone{Outside("door.pid")};
  ASSERT_TRUE(WaitForFile(Outside("list.code")));
  ASSERT_NE(ReadFile(Outside("record")).find("ready"), std::string::npos) << "the door never ran";

  const std::string out = ReadFile(Outside("list.out")), err = ReadFile(Outside("list.err"));
  EXPECT_EQ(ReadFile(Outside("list.code")), "1\n") << out << err;
  EXPECT_EQ(out.find("JOHN SMITH"), std::string::npos) << out;
  EXPECT_EQ((out + err).find("No door is running"), std::string::npos) << out << err;
  // Refused, with whose it is and its mode.
  EXPECT_NE(err.find("korvex-watch: " + dir + " belongs to user 65534"), std::string::npos) << err;
  EXPECT_NE(err.find("mode 0700"), std::string::npos) << err;

  // The attach: whatever the pane shows by now, root types the password.
  pane.WaitFor(
      [&] {
        return pane.WaitForExit(0).has_value() ||
               pane.Capture().find("locked") != std::string::npos;
      },
      5000);
  pane.Type("s3cret-pw");
  pane.SendKeys({"Enter"});
  usleep(500000);
  const std::string record = ReadFile(Outside("record"));
  EXPECT_EQ(record.find("\nK"), std::string::npos) << record;
  EXPECT_EQ(record.find("\nA"), std::string::npos) << record;
  // The watcher never even spoke to it.
  EXPECT_EQ(record.find("connect"), std::string::npos) << record;
  EXPECT_EQ(pane.WaitForExit(), 1);
  EXPECT_EQ(pane.Capture().find("Session locked"), std::string::npos) << pane.Capture();
  EXPECT_NE(pane.Capture().find("belongs to user 65534"), std::string::npos) << pane.Capture();
  EXPECT_TRUE(pane.TerminalModeRestored());
}

INSTANTIATE_TEST_SUITE_P(Places, WatchTrustTest,
                         ::testing::Values(Place{"RuntimeDirectory", false},
                                           Place{"TmpMadeBeforeRootsDoor", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With -d the sysop names another user's directory on purpose: the watcher says whose doors
// these are, and believes only a door that runs as the directory's owner.
class WatchNamedDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (getuid() != 0) GTEST_SKIP() << "needs root to play another user";
    REQUIRE_TOOL(access("/usr/bin/setpriv", X_OK) == 0, "setpriv");
    chmod(scratch.Path().c_str(), 0711);
    mkdir(dir.c_str(), 0700);
    chown(dir.c_str(), kNobody, kNobody);
  }
  std::string Run(std::vector<std::string> args, std::string* err = nullptr) const {
    const WatchRan ran = RunWatch(scratch, std::move(args));
    EXPECT_NE(ran.code, -1) << "korvex-watch did not end";
    if (err) *err = ran.err;
    return ran.out;
  }
  ScratchDir scratch;
  std::string dir = scratch.File("korvex");
};

TEST_F(WatchNamedDirectoryTest, TheListSaysWhoseDoorsTheseAre) {
  FakeWatchDoor door(dir + "/node1.sock", dir + "/record", {}, kNobody);
  ASSERT_TRUE(door.Ready());
  std::string err;
  const std::string out = Run({"-d", dir}, &err);
  EXPECT_EQ(out.find("Doors of user 65534 (nobody) in " + dir + ":\n"), 0u) << out << err;
  EXPECT_NE(out.find("JOHN SMITH"), std::string::npos) << out << err;
}

TEST_F(WatchNamedDirectoryTest, TheAttachSaysWhoseDoorItIsBeforeItSendsAnything) {
  REQUIRE_TOOL(TmuxPane::Available(), "tmux");
  FakeWatchDoor door(dir + "/node1.sock", dir + "/record", {}, kNobody);
  ASSERT_TRUE(door.Ready());
  TmuxPane pane({kWatch, "-d", dir, "1"});
  ASSERT_TRUE(pane.WaitForText("Session locked"));
  // Row 1: said before the door drew (on row 10) or got anything.
  EXPECT_EQ(pane.Capture().find("Node 1 in " + dir + " is a door of user 65534 (nobody)"), 0u)
      << pane.Capture();
  pane.SendKeys({"C-]"});
  EXPECT_EQ(pane.WaitForExit(), 0);
  EXPECT_TRUE(pane.TerminalModeRestored());
}

TEST_F(WatchNamedDirectoryTest, APeerOtherThanTheOwnerIsNotBelieved) {
  // Root's own door in nobody's directory: not the owner's, so not believed, even root's.
  FakeWatchDoor door(dir + "/node1.sock", scratch.File("record"));
  ASSERT_TRUE(door.Ready());
  std::string err;
  const std::string out = Run({"-d", dir}, &err);
  EXPECT_EQ(out.find("JOHN SMITH"), std::string::npos) << out;
  EXPECT_NE(out.find("runs as user 0, not as the directory's owner"), std::string::npos) << out;
}

}  // namespace
