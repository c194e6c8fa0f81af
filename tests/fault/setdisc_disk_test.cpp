// setdisc where tavo.bbs cannot be replaced: a full disk (no room, or no inode left for the new
// file) and a directory or file that may not be written. The program ends with the DOS error
// number, and the title the door shows stays exactly as it was, with nothing left beside it.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string kOldTitle = "Encarta 97\r\n";

// A small tmpfs of its own on a scratch directory, unmounted when done.
class Tmpfs {
 public:
  explicit Tmpfs(const std::string& options) {
    if (mount("tmpfs", dir.Path().c_str(), "tmpfs", 0, options.c_str()) == 0)
      mounted_ = true;
    else
      error_ = std::strerror(errno);
  }
  ~Tmpfs() {
    if (mounted_) umount2(dir.Path().c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  const std::string& Error() const { return error_; }
  bool Remount(const std::string& options) {
    return mount("tmpfs", dir.Path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, options.c_str()) ==
           0;
  }

  ScratchDir dir;

 private:
  bool mounted_ = false;
  std::string error_;
};

// Writes to `name` until the file system has no room left; true when it filled up.
bool FillBlocks(const ScratchDir& dir, const std::string& name) {
  FILE* f = std::fopen(dir.File(name).c_str(), "wb");
  if (f == nullptr) return false;
  setvbuf(f, nullptr, _IONBF, 0);
  const std::string block(4096, 'x');
  bool full = false;
  for (int i = 0; i < 1 << 16 && !full; ++i)
    full = std::fwrite(block.data(), 1, block.size(), f) != block.size();
  while (!full)
    full = std::fputc('x', f) == EOF;
  std::fclose(f);
  return errno == ENOSPC;
}

// Makes empty files until no inode is left; true when it ran out.
bool FillInodes(const ScratchDir& dir) {
  for (int i = 0; i < 100000; ++i) {
    FILE* f = std::fopen(dir.File("inode" + std::to_string(i)).c_str(), "wb");
    if (f == nullptr) return errno == ENOSPC;
    std::fclose(f);
  }
  return false;
}

struct SetdiscRun {
  int code = -1;
  std::string errors;
};

// Runs setdisc in `dir` with a title typed on its standard input; `runAs` is a command that
// runs it as another user (empty: as we are).
SetdiscRun RunSetdisc(const ScratchDir& dir, const std::vector<std::string>& runAs = {}) {
  ScratchDir io;
  io.Write("keys", "A brand new title\r");
  ChildOptions o;
  if (runAs.empty()) {
    o.program = "setdisc";
  } else {
    o.program = runAs[0];
    o.args.assign(runAs.begin() + 1, runAs.end());
    o.args.push_back(BinPath("setdisc"));
  }
  o.cwd = dir.Path();
  o.env = {"KORVEX_CONSOLE=none"};
  o.stdinPath = io.File("keys");
  o.stderrPath = io.File("errors");
  // The other user must be able to write its error report.
  chmod(io.Path().c_str(), 0777);
  SetdiscRun run;
  ChildProcess child(o);
  if (child.Wait(10000)) run.code = child.ExitCode();
  run.errors = io.Read("errors");
  return run;
}

TEST(SetdiscDisk, AFullDiskKeepsTheOldTitleAndLeavesNoTemporaryFile) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  struct Case {
    const char* name;
    const char* options;
    bool inodes;  // run out of inodes instead of blocks
  };
  const Case cases[] = {
      {"no room for the new title", "size=64k", false},
      {"no inode for the new file", "size=1m,nr_inodes=16", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tmpfs fs(c.options);
    if (!fs.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << fs.Error();
    fs.dir.Write("tavo.bbs", kOldTitle);
    ASSERT_TRUE(c.inodes ? FillInodes(fs.dir) : FillBlocks(fs.dir, "filler"));
    const std::vector<std::string> before = fs.dir.Names();

    const SetdiscRun run = RunSetdisc(fs.dir);
    EXPECT_EQ(run.code, 101) << "the disk write error";
    EXPECT_NE(run.errors.find("Runtime error 101"), std::string::npos) << run.errors;
    EXPECT_EQ(fs.dir.Read("tavo.bbs"), kOldTitle);
    EXPECT_EQ(fs.dir.Names(), before) << "a temporary file was left behind";
  }
}

// (A writable tavo.bbs in a read-only directory is written in place: setdisc_replace_test.)
TEST(SetdiscDisk, AReadOnlyPlaceKeepsTheOldTitle) {
  {
    SCOPED_TRACE("a read-only tavo.bbs in a read-only directory");
    ScratchDir dir;
    dir.Write("tavo.bbs", kOldTitle);
    dir.SetMode("tavo.bbs", 0444);
    chmod(dir.Path().c_str(), 0555);
    const SetdiscRun run = RunSetdisc(dir);
    EXPECT_EQ(run.code, 5) << "access denied";
    EXPECT_EQ(dir.Read("tavo.bbs"), kOldTitle);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"tavo.bbs"});
  }
  {
    SCOPED_TRACE("a read-only tavo.bbs");
    ScratchDir dir;
    dir.Write("tavo.bbs", kOldTitle);
    dir.SetMode("tavo.bbs", 0444);
    const SetdiscRun run = RunSetdisc(dir);
    EXPECT_EQ(run.code, 5) << "access denied";
    EXPECT_EQ(dir.Read("tavo.bbs"), kOldTitle);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"tavo.bbs"});
  }
  if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0) {
    SCOPED_TRACE("a directory the sysop's user may not write");
    ScratchDir dir;
    dir.Write("tavo.bbs", kOldTitle);
    chmod(dir.Path().c_str(), 0755);
    const SetdiscRun run =
        RunSetdisc(dir, {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    EXPECT_EQ(run.code, 5) << run.errors;
    EXPECT_EQ(dir.Read("tavo.bbs"), kOldTitle);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"tavo.bbs"});
  }
  if (geteuid() == 0) {
    SCOPED_TRACE("a file system mounted read-only");
    Tmpfs fs("size=64k");
    if (!fs.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << fs.Error();
    fs.dir.Write("tavo.bbs", kOldTitle);
    ASSERT_TRUE(fs.Remount("size=64k"));
    const SetdiscRun run = RunSetdisc(fs.dir);
    EXPECT_EQ(run.code, 5) << "access denied, as for any place that may not be written";
    EXPECT_EQ(fs.dir.Read("tavo.bbs"), kOldTitle);
    EXPECT_EQ(fs.dir.Names(), std::vector<std::string>{"tavo.bbs"});
  }
}

}  // namespace
