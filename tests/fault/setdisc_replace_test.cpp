// setdisc giving tavo.bbs its new title as a sysop's setup has it: run as root on a file the
// BBS's user owns, through a symbolic or hard link shared by nodes, in a directory the sysop may
// not write, killed at random moments, and fed no line at all. The file keeps what it was (owner,
// group, mode, links) and holds the old title or the new one, never anything else.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string kOldTitle = "Encarta 97\r\n";
const std::string kNewTitle = "A brand new title\r\n";
const std::vector<std::string> kAsNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups"};

struct SetdiscResult {
  int code = -1;
  std::string errors;
};

// setdisc in `dir` with `typed` on its standard input; `runAs` runs it as another user.
SetdiscResult Setdisc(const std::string& dir, const std::string& typed,
                      const std::vector<std::string>& runAs = {}) {
  ScratchDir io;
  io.Write("keys", typed);
  chmod(io.Path().c_str(), 0777);  // another user writes its error report here
  ChildOptions o;
  o.program = runAs.empty() ? "setdisc" : runAs[0];
  if (!runAs.empty()) {
    o.args.assign(runAs.begin() + 1, runAs.end());
    o.args.push_back(BinPath("setdisc"));
  }
  o.cwd = dir;
  o.env = {"KORVEX_CONSOLE=none"};
  o.stdinPath = io.File("keys");
  o.stderrPath = io.File("errors");
  SetdiscResult run;
  ChildProcess child(o);
  if (child.Wait(10000)) run.code = child.ExitCode();
  run.errors = io.Read("errors");
  return run;
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st;
}

bool CanRunAsNobody() {
  return geteuid() == 0 && access(kAsNobody[0].c_str(), X_OK) == 0;
}

TEST(SetdiscReplace, RootKeepsTheOwnerGroupAndModeOfTheBbsUsersFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own a file as nobody";
  ScratchDir dir;
  dir.Write("tavo.bbs", kOldTitle);
  ASSERT_EQ(chown(dir.File("tavo.bbs").c_str(), 65534, 65534), 0);
  dir.SetMode("tavo.bbs", 0600);
  const SetdiscResult run = Setdisc(dir.Path(), "A brand new title\r");
  EXPECT_EQ(run.code, 0) << run.errors;
  EXPECT_EQ(dir.Read("tavo.bbs"), kNewTitle);
  const struct stat st = StatOf(dir.File("tavo.bbs"));
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"tavo.bbs"});
  if (CanRunAsNobody()) {
    SCOPED_TRACE("the BBS's user still has its file, and can give it a title itself");
    chmod(dir.Path().c_str(), 0755);
    const SetdiscResult again = Setdisc(dir.Path(), "Third\r", kAsNobody);
    EXPECT_EQ(again.code, 0) << again.errors;
    EXPECT_EQ(dir.Read("tavo.bbs"), "Third\r\n");
  }
}

TEST(SetdiscReplace, ASymbolicLinkIsWrittenThroughToItsTarget) {
  ScratchDir shared, node;
  shared.Write("tavo.bbs", kOldTitle);
  ASSERT_EQ(symlink(shared.File("tavo.bbs").c_str(), node.File("tavo.bbs").c_str()), 0);
  // And a relative link, to a link.
  ASSERT_EQ(symlink("tavo.bbs", node.File("other.bbs").c_str()), 0);
  const SetdiscResult run = Setdisc(node.Path(), "A brand new title\r");
  EXPECT_EQ(run.code, 0) << run.errors;
  EXPECT_EQ(shared.Read("tavo.bbs"), kNewTitle);
  struct stat st {};
  ASSERT_EQ(lstat(node.File("tavo.bbs").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  EXPECT_EQ(shared.Names(), std::vector<std::string>{"tavo.bbs"});
  EXPECT_EQ(node.Names(), (std::vector<std::string>{"other.bbs", "tavo.bbs"}));
}

TEST(SetdiscReplace, EveryHardLinkSeesTheNewTitle) {
  ScratchDir dir, node2;
  dir.Write("tavo.bbs", kOldTitle);
  ASSERT_EQ(link(dir.File("tavo.bbs").c_str(), node2.File("tavo.bbs").c_str()), 0);
  const struct stat before = StatOf(dir.File("tavo.bbs"));
  for (const char* typed :
       {"A brand new title\r", "\r", "A title much longer than the old one\r"}) {
    SCOPED_TRACE(typed);
    const SetdiscResult run = Setdisc(dir.Path(), typed);
    EXPECT_EQ(run.code, 0) << run.errors;
    EXPECT_EQ(node2.Read("tavo.bbs"), dir.Read("tavo.bbs"));
    EXPECT_EQ(StatOf(node2.File("tavo.bbs")).st_ino, before.st_ino);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"tavo.bbs"});
  }
  EXPECT_EQ(dir.Read("tavo.bbs"), "A title much longer than the old one\r\n");
}

TEST(SetdiscReplace, AWritableFileInADirectoryThatMayNotBeWrittenIsWrittenInPlace) {
  {
    SCOPED_TRACE("a read-only directory");
    ScratchDir dir;
    dir.Write("tavo.bbs", kOldTitle);
    chmod(dir.Path().c_str(), 0555);
    const SetdiscResult run = Setdisc(dir.Path(), "A brand new title\r");
    EXPECT_EQ(run.code, 0) << run.errors;
    EXPECT_EQ(dir.Read("tavo.bbs"), kNewTitle);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"tavo.bbs"});
    const SetdiscResult none = Setdisc(dir.Path(), "\r");
    EXPECT_EQ(none.code, 0) << none.errors;
    EXPECT_EQ(dir.Read("tavo.bbs"), "-NONE-") << "a shorter title is cut to its length";
  }
  if (CanRunAsNobody()) {
    SCOPED_TRACE("the sysop's user owns the file but not the directory");
    ScratchDir dir;
    dir.Write("tavo.bbs", kOldTitle);
    chmod(dir.Path().c_str(), 0755);
    ASSERT_EQ(chown(dir.File("tavo.bbs").c_str(), 65534, 65534), 0);
    const SetdiscResult run = Setdisc(dir.Path(), "A brand new title\r", kAsNobody);
    EXPECT_EQ(run.code, 0) << run.errors;
    EXPECT_EQ(dir.Read("tavo.bbs"), kNewTitle);
  }
}

TEST(SetdiscReplace, NoLineAtAllKeepsTheOldTitle) {
  ScratchDir dir;
  dir.Write("tavo.bbs", kOldTitle);
  const SetdiscResult run = Setdisc(dir.Path(), "");
  EXPECT_NE(run.code, 0);
  EXPECT_NE(run.errors.find("input ended"), std::string::npos) << run.errors;
  EXPECT_EQ(dir.Read("tavo.bbs"), kOldTitle);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"tavo.bbs"});
  EXPECT_EQ(Setdisc(dir.Path(), "\r").code, 0);
  EXPECT_EQ(dir.Read("tavo.bbs"), "-NONE-") << "Enter alone is still no disc";
  EXPECT_EQ(Setdisc(dir.Path(), "Typed without Enter").code, 0);
  EXPECT_EQ(dir.Read("tavo.bbs"), "Typed without Enter\r\n");
}

// SIGKILL at a random moment of a run, in a hundred runs: tavo.bbs is always the old title or
// the new one, and the next run leaves nothing beside it. Each run gets its title from a pipe
// that is written only after a random pause, so the kill lands before, during or after it.
TEST(SetdiscReplace, KilledAtRandomMomentsItLeavesTheOldOrTheNewTitle) {
  ScratchDir dir;
  dir.Write("tavo.bbs", kOldTitle);
  std::mt19937 random(19961122);
  int olds = 0, news = 0;
  for (int i = 0; i < 100; ++i) {
    const std::string title = "Title " + std::to_string(i) + (i % 3 == 0 ? "" : " of some length");
    const std::string before = dir.Read("tavo.bbs");
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    ChildOptions o;
    o.program = "setdisc";
    o.cwd = dir.Path();
    o.env = {"KORVEX_CONSOLE=none"};
    o.stdinPath = "/proc/self/fd/" + std::to_string(keys[0]);
    ChildProcess child(o);
    close(keys[0]);
    const int typeAtUs = static_cast<int>(random() % 20000);
    const int killAtUs = static_cast<int>(random() % 40000);
    const auto start = std::chrono::steady_clock::now();
    bool typed = false;
    while (!child.Exited()) {
      const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
      if (!typed && us >= typeAtUs) {
        const std::string line = title + "\r";
        ASSERT_EQ(write(keys[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
        typed = true;
      }
      if (us >= killAtUs) {
        child.Signal(SIGKILL);
        break;
      }
      child.Wait(0);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(child.Wait(10000));
    close(keys[1]);
    const std::string now = dir.Read("tavo.bbs");
    if (now == before) {
      ++olds;
    } else {
      ASSERT_EQ(now, title + "\r\n") << "run " << i << ": neither the old title nor the new";
      ++news;
    }
  }
  std::printf("[fault] setdisc killed at random moments: %d kept the old title, %d had the new\n",
              olds, news);
  const SetdiscResult next = Setdisc(dir.Path(), "The next run\r");
  EXPECT_EQ(next.code, 0) << next.errors;
  EXPECT_EQ(dir.Read("tavo.bbs"), "The next run\r\n");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"tavo.bbs"}) << "a temporary file remains";
}

}  // namespace
