// The door and setdisc run as root in a place another user may write, as a local user who owns
// the door's home would attack it: that user (uid 65534, made with setpriv) plants symbolic links
// to root's files in the home, and root then runs the programs. Root's files stay as they were and
// their text never reaches the caller; the sysop is told which file was refused, through which
// link, and whose they are. The links a sysop makes for nodes that share a file keep working.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/integration/door_run.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace {

constexpr uid_t kBbsUser = 65534;
const std::string kPasswd = "root:x:0:0:root:/root:/bin/sh\n";
const std::string kSecret = "TOP-SECRET-LINE";

bool CanPlayTheBbsUser() {
  return geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0;
}

// Runs `script` with sh in `dir` as the BBS's user; its exit code.
int AsBbsUser(const std::string& dir, const std::string& script) {
  ChildOptions o;
  o.program = "/usr/bin/setpriv";
  o.args = {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c", script};
  o.cwd = dir;
  ChildProcess child(o);
  return child.Wait(10000) ? child.ExitCode() : -1;
}

uid_t OwnerOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_uid;
}

// A stand-in for /etc (root's, with a world-readable passwd and a secret only root may read)
// beside directories of the BBS's user: `home` (the door's), `shared` (a title several nodes
// share). Every path is open to the BBS's user, as /etc and a home are.
struct Place {
  Place() {
    chmod(top.Path().c_str(), 0755);
    mkdir(Etc().c_str(), 0755);
    top.Write("etc-standin/passwd", kPasswd);
    top.SetMode("etc-standin/passwd", 0644);
    top.Write("etc-standin/secret", kSecret + "\r\n");
    top.SetMode("etc-standin/secret", 0600);
    for (const std::string& d : {Home(), Shared()}) {
      mkdir(d.c_str(), 0755);
      chown(d.c_str(), kBbsUser, kBbsUser);
    }
  }
  std::string Etc() const { return top.File("etc-standin"); }
  std::string Home() const { return top.File("home"); }
  std::string Shared() const { return top.File("shared"); }
  std::string Passwd() const { return top.Read("etc-standin/passwd"); }
  std::vector<std::string> EtcNames() const {
    std::vector<std::string> names;
    for (const char* n : {"passwd", "secret", "new.log", "passwd.setdisc-new"})
      if (top.Exists(std::string("etc-standin/") + n)) names.push_back(n);
    return names;
  }
  ScratchDir top;
};

const std::vector<std::string> kEtcAsMade = {"passwd", "secret"};

struct SetdiscRun {
  int code = -1;
  std::string errors;
};

SetdiscRun SetdiscAsRoot(const std::string& dir, const std::string& typed) {
  ScratchDir io;
  io.Write("keys", typed);
  ChildOptions o;
  o.program = "setdisc";
  o.cwd = dir;
  o.env = {"KORVEX_CONSOLE=none"};
  o.stdinPath = io.File("keys");
  o.stderrPath = io.File("errors");
  SetdiscRun run;
  ChildProcess child(o);
  if (child.Wait(10000)) run.code = child.ExitCode();
  run.errors = io.Read("errors");
  return run;
}

bool Says(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

TEST(RootLinks, SetdiscAsRootWritesNoRootFileThroughTheBbsUsersLinks) {
  if (!CanPlayTheBbsUser()) GTEST_SKIP() << "needs root and setpriv";
  struct Case {
    const char* what;
    std::string plant;  // run in the home as the BBS's user
    bool hardLink;      // root makes a hard link there, as a system without link protection lets
  };
  for (const Case& c : {
           Case{"a link to root's file", "ln -s ../etc-standin/passwd tavo.bbs", false},
           Case{"an absolute link", "ln -s \"$PWD/../etc-standin/passwd\" tavo.bbs", false},
           Case{"a link to a link", "ln -s ../etc-standin/passwd a && ln -s a tavo.bbs", false},
           Case{"a hard link to root's file", "", true},
       }) {
    SCOPED_TRACE(c.what);
    Place place;
    if (c.hardLink) {
      ASSERT_EQ(link((place.Etc() + "/passwd").c_str(), (place.Home() + "/tavo.bbs").c_str()), 0);
    } else {
      ASSERT_EQ(AsBbsUser(place.Home(), c.plant), 0);
      ASSERT_EQ(OwnerOf(place.Home() + "/tavo.bbs"), kBbsUser);
    }
    const SetdiscRun run = SetdiscAsRoot(place.Home(), "X\r");
    EXPECT_EQ(run.code, 5) << run.errors;
    EXPECT_EQ(place.Passwd(), kPasswd);
    EXPECT_EQ(place.EtcNames(), kEtcAsMade);
    EXPECT_EQ(OwnerOf(place.Etc() + "/passwd"), 0u);
    // The sysop learns which file, through what, and whose both are.
    EXPECT_TRUE(Says(run.errors, "tavo.bbs")) << run.errors;
    EXPECT_TRUE(Says(run.errors, "user 65534")) << run.errors;
    EXPECT_TRUE(Says(run.errors, "user 0")) << run.errors;
    EXPECT_TRUE(Says(run.errors, "passwd") || c.hardLink) << run.errors;
  }
}

// The refusal names where the link leads, and the BBS's user writes that name: a directory on
// the way whose name is a window-title and a clipboard command. The sysop's terminal, where the
// refusal goes on standard error, gets it as text.
TEST(RootLinks, ARefusalOnStandardErrorCarriesNoCommandOfTheLinksMaker) {
  if (!CanPlayTheBbsUser()) GTEST_SKIP() << "needs root and setpriv";
  Place place;
  ASSERT_EQ(AsBbsUser(place.Home(),
                      "d=\"$(printf 'x\\033]2;OWNED\\007\\033]52;c;cm0gLXJmIH4=\\007\\302\\233')\" "
                      "&& mkdir \"$d\" && ln -s \"$d/../../etc-standin/passwd\" tavo.bbs"),
            0);
  const SetdiscRun run = SetdiscAsRoot(place.Home(), "X\r");
  EXPECT_EQ(run.code, 5) << run.errors;
  EXPECT_EQ(place.Passwd(), kPasswd);
  EXPECT_TRUE(Says(run.errors, "tavo.bbs refused")) << run.errors;
  EXPECT_TRUE(Says(run.errors, "]2;OWNED")) << run.errors;
  for (const char raw : {'\x1B', '\x07'})
    EXPECT_EQ(run.errors.find(raw), std::string::npos) << run.errors;
  EXPECT_FALSE(Says(run.errors, "\xC2\x9B")) << run.errors;
}

TEST(RootLinks, SetdiscAsRootWritesThroughTheLinksASysopMakes) {
  if (!CanPlayTheBbsUser()) GTEST_SKIP() << "needs root and setpriv";
  struct Case {
    const char* what;
    std::string plant;     // as the BBS's user, in the home
    std::string rootLink;  // or root's own link in the home, to the shared title
    std::string shared;    // the file that gets the title, under the top
  };
  for (const Case& c : {
           Case{"the BBS user's link to its own shared title",
                "echo old > ../shared/tavo.bbs && ln -s ../shared/tavo.bbs tavo.bbs", "",
                "shared/tavo.bbs"},
           Case{"root's link to the BBS user's title", "echo old > ../shared/tavo.bbs",
                "../shared/tavo.bbs", "shared/tavo.bbs"},
           Case{"the BBS user's hard links in its own directory",
                "echo old > tavo.bbs && ln tavo.bbs node2.bbs", "", "home/node2.bbs"},
       }) {
    SCOPED_TRACE(c.what);
    Place place;
    ASSERT_EQ(AsBbsUser(place.Home(), c.plant), 0);
    if (!c.rootLink.empty()) {
      ASSERT_EQ(symlink(c.rootLink.c_str(), (place.Home() + "/tavo.bbs").c_str()), 0);
    }
    const SetdiscRun run = SetdiscAsRoot(place.Home(), "A new title\r");
    EXPECT_EQ(run.code, 0) << run.errors;
    EXPECT_EQ(place.top.Read(c.shared), "A new title\r\n");
    EXPECT_EQ(OwnerOf(place.top.File(c.shared)), kBbsUser);
  }
}

// The door of a node whose home belongs to the BBS's user, run as root.
class RootDoor : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CanPlayTheBbsUser()) GTEST_SKIP() << "needs root and setpriv";
    GiveToBbsUser(door);
  }
  // The node directory and its files as the BBS's user would make them: all of them its own.
  static void GiveToBbsUser(DoorRun& run) {
    chmod(run.node.Path().c_str(), 0755);
    chown(run.node.Path().c_str(), kBbsUser, kBbsUser);
    WriteDoorSysNode(run.node);
    for (const char* name : {"tavo.bbs", "DOOR.SYS", "tavo.cfg"})
      chown(run.node.File(name).c_str(), kBbsUser, kBbsUser);
  }
  // Ends the run whichever way it goes: a caller's key once the screen is up.
  int RunToTheEnd() {
    door.Start();
    door.AnswerRipWith("xRIPxxxxxxxxxx", 3000);
    door.WaitForCaller("\x1B[21;33f", 3000);
    door.CallerTypes("x");
    return door.WaitForExit();
  }
  DoorRun door;
  Place place;
};

TEST_F(RootDoor, NeverShowsTheCallerARootFileThroughTheBbsUsersLink) {
  struct Case {
    const char* linked;  // the node file that becomes the BBS user's link to root's secret
    std::string secret;  // what root's file holds: such a file, with the secret where it shows
  };
  for (const Case& c : {
           Case{"tavo.bbs", kSecret + "\r\n"},
           Case{"tavo.cfg", ConfigText({"BBSTYPE DOORSYS", "BBSNAME " + kSecret})},
           Case{"DOOR.SYS", DoorSysText(1, kSecret + " X", 60, "GR")},
       }) {
    SCOPED_TRACE(c.linked);
    DoorRun run;
    GiveToBbsUser(run);
    place.top.Write("etc-standin/secret", c.secret);
    place.top.SetMode("etc-standin/secret", 0600);
    unlink(run.node.File(c.linked).c_str());
    ASSERT_EQ(AsBbsUser(run.node.Path(), "ln -s '" + place.Etc() + "/secret' " + c.linked), 0);
    run.Start();
    run.AnswerRipWith("xRIPxxxxxxxxxx", 3000);
    run.WaitForCaller("\x1B[21;33f", 3000);
    run.CallerTypes("x");
    EXPECT_NE(run.WaitForExit(), -1);
    EXPECT_FALSE(Says(run.Received(), kSecret)) << "the caller saw root's secret";
    EXPECT_FALSE(Says(run.Snapshot(), kSecret)) << run.Snapshot();
    const std::string said = run.Stderr();
    EXPECT_TRUE(Says(said, c.linked)) << said;
    EXPECT_TRUE(Says(said, "user 65534")) << said;
    EXPECT_TRUE(Says(said, place.Etc() + "/secret")) << said;
  }
}

TEST_F(RootDoor, ReadsTheBbsUsersLinkToItsOwnSharedTitle) {
  unlink(door.node.File("tavo.bbs").c_str());
  ASSERT_EQ(AsBbsUser(place.Shared(), "printf 'Shared title\\r\\n' > tavo.bbs"), 0);
  ASSERT_EQ(AsBbsUser(door.node.Path(), "ln -s '" + place.Shared() + "/tavo.bbs' tavo.bbs"), 0);
  door.Start();
  door.AnswerRipWith("xRIPxxxxxxxxxx");
  EXPECT_TRUE(door.WaitForCaller("Shared title")) << door.Received() << door.Stderr();
  door.CallerTypes("x");
  EXPECT_EQ(door.WaitForExit(), 0);
}

TEST_F(RootDoor, WritesNoLogOrScreenIntoARootFileThroughTheBbsUsersLink) {
  struct Case {
    const char* what;
    std::string plant;    // as the BBS's user, in the node
    std::string logVar;   // KORVEX_LOG, or empty
    std::string logFile;  // LOGFILE in tavo.cfg, or empty
    std::string told;     // what the sysop is told
  };
  const std::string etc = place.Etc();
  for (const Case& c : {
           Case{"KORVEX_LOG", "ln -s '" + etc + "/passwd' door.log", "door.log", "",
                "Cannot open the log"},
           Case{"LOGFILE", "ln -s '" + etc + "/passwd' door.log", "", "door.log",
                "Cannot open the log"},
           Case{"a log that is not there yet", "ln -s '" + etc + "/new.log' door.log", "door.log",
                "", "Cannot open the log"},
           Case{"the screen dump", "rm -f screen.txt; ln -s '" + etc + "/passwd' screen.txt", "",
                "", "screen.txt"},
       }) {
    SCOPED_TRACE(c.what);
    DoorRun run;
    GiveToBbsUser(run);
    if (!c.logFile.empty())
      run.node.Write("tavo.cfg", ConfigText({"BBSTYPE DOORSYS", "LOGFILE " + c.logFile}));
    if (!c.logVar.empty()) run.env = {"KORVEX_LOG=" + c.logVar};
    ASSERT_EQ(AsBbsUser(run.node.Path(), c.plant), 0);
    run.Start();
    run.AnswerRipWith("xRIPxxxxxxxxxx");
    EXPECT_TRUE(run.WaitForCaller("\x1B[21;33f")) << run.Stderr();
    run.CallerTypes("x");
    EXPECT_EQ(run.WaitForExit(), 0);
    EXPECT_EQ(place.Passwd(), kPasswd);
    EXPECT_EQ(place.EtcNames(), kEtcAsMade);
    const std::string said = run.Stderr();
    EXPECT_TRUE(Says(said, c.told)) << said;
    EXPECT_TRUE(Says(said, "user 65534")) << said;
  }
}

TEST_F(RootDoor, AppendsToTheBbsUsersLogThroughItsOwnLink) {
  ASSERT_EQ(AsBbsUser(place.Shared(), "touch doors.log"), 0);
  ASSERT_EQ(AsBbsUser(door.node.Path(), "ln -s '" + place.Shared() + "/doors.log' door.log"), 0);
  door.env = {"KORVEX_LOG=door.log"};
  EXPECT_EQ(RunToTheEnd(), 0) << door.Stderr();
  EXPECT_TRUE(Says(place.top.Read("shared/doors.log"), "end reason=key")) << door.Stderr();
  EXPECT_EQ(OwnerOf(place.Shared() + "/doors.log"), kBbsUser);
}

}  // namespace
