// Which links a program run as root follows, and which files with several hard links it writes:
// a table of the links a sysop makes and those another user could plant, each opened as the
// callers open their files (read, append, create, truncate).
#include "pc/host/guarded_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

// Opens files as root through pc::GuardedOpen and checks which symbolic links it follows, which
// files with several hard links it opens for writing, and what it reports when it refuses. The
// fixture lays out one directory of root's and one of user 65534, whose number this constant
// holds, and the tests plant links owned by either. A refusal is a descriptor of -1 with EACCES
// and a message naming the users concerned. Root's links are followed and another user's only to
// that user's own files, with each link of a chain judged by itself. The last test gives up root
// in a child process, where the kernel's permissions alone decide.
constexpr uid_t kBbs = 65534;

// root/ is root's (passwd 0644, secret 0600); bbs/ belongs to the BBS's user (title, its own).
class GuardedOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    // Giving files to another user needs root as well. A skip in SetUp also keeps the test body
    // from running.
    if (geteuid() != 0) GTEST_SKIP() << "the rules are those of a program run as root";
    // The child that becomes user 65534 has to pass through this directory to reach the files
    // below it.
    chmod(top.Path().c_str(), 0755);
    mkdir(top.File("root").c_str(), 0755);
    mkdir(top.File("bbs").c_str(), 0755);
    chown(top.File("bbs").c_str(), kBbs, kBbs);
    top.Write("root/passwd", "root file\n");
    top.Write("root/secret", "secret\n");
    // Readable by root alone, while passwd is readable by everyone; the test run as another user
    // depends on that difference.
    top.SetMode("root/secret", 0600);
    top.Write("bbs/title", "bbs title\n");
    chown(top.File("bbs/title").c_str(), kBbs, kBbs);
  }
  // A link at `at` (under the top) to `to`, owned by `owner`.
  void Link(const std::string& to, const std::string& at, uid_t owner) const {
    // The target is stored as written, so a relative one is resolved from the directory of the
    // link: "../root/passwd" in bbs/a leads to root/passwd.
    ASSERT_EQ(symlink(to.c_str(), top.File(at).c_str()), 0) << at;
    // lchown changes the link itself. Plain chown would follow it and give the target away, which
    // would undo the case being built.
    ASSERT_EQ(lchown(top.File(at).c_str(), owner, owner), 0);
  }
  // What reading `at` gives, or the refusal.
  std::string ReadThrough(const std::string& at, std::string& refusal) const {
    const int fd = pc::GuardedOpen(top.File(at), O_RDONLY | O_CLOEXEC, 0, refusal);
    // A refused open and an empty file both give "", so callers also look at `refusal` to tell
    // them apart.
    if (fd < 0) return "";
    char buffer[64];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  }
  ScratchDir top;
};

TEST_F(GuardedOpen, LinksAreFollowedWhenTheyBelongToRootOrToTheFilesOwner) {
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* open;      // the name opened, under the top
    const char* contents;  // what it reads; empty when refused
  };
  // Hides the fixture's member of the same name so that the table can build absolute targets from
  // a string; the member is reached as this->top below.
  const std::string top = this->top.Path();
  const std::vector<Case> cases = {
      {"the BBS user's link to root's file", [&] { Link(top + "/root/secret", "bbs/a", kBbs); },
       "bbs/a", ""},
      {"the BBS user's relative link to root's file",
       [&] { Link("../root/passwd", "bbs/a", kBbs); }, "bbs/a", ""},
      {"the BBS user's link to its own file", [&] { Link("title", "bbs/a", kBbs); }, "bbs/a",
       "bbs title\n"},
      {"root's link to the BBS user's file", [&] { Link(top + "/bbs/title", "bbs/a", 0); }, "bbs/a",
       "bbs title\n"},
      {"root's link to root's file", [&] { Link("../root/passwd", "bbs/a", 0); }, "bbs/a",
       "root file\n"},
      {"the BBS user's link to root's link to root's file",
       [&] {
         // The second link is root's and fine by itself. The refusal comes from the first, which
         // is the BBS user's and leads to something of root's.
         Link("passwd", "root/b", 0);
         Link("../root/b", "bbs/a", kBbs);
       },
       "bbs/a", ""},
      {"root's link to the BBS user's link to root's file",
       [&] {
         // The reverse order: root's outer link passes and the inner one is refused, so checking
         // only the name that was opened would not be enough.
         Link("../root/passwd", "bbs/b", kBbs);
         Link("b", "bbs/a", 0);
       },
       "bbs/a", ""},
      {"root's link to the BBS user's link to its own file",
       [&] {
         // The same chain with an inner link that stays within its owner's files, so both steps
         // pass.
         Link("title", "bbs/b", kBbs);
         Link("b", "bbs/a", 0);
       },
       "bbs/a", "bbs title\n"},
      {"the BBS user's link to root's directory", [&] { Link("../root", "bbs/etc", kBbs); },
       "bbs/etc/passwd", ""},
      {"root's link to the BBS user's directory", [&] { Link("bbs", "home", 0); }, "home/title",
       "bbs title\n"},
      {"the BBS user's link to its own directory", [&] { Link(".", "bbs/here", kBbs); },
       "bbs/here/title", "bbs title\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the links of the previous case, as symlink fails on a name that exists. Names not in
    // use make unlink fail, which does no harm.
    for (const char* name : {"bbs/a", "bbs/b", "bbs/etc", "bbs/here", "root/b", "home"})
      unlink(this->top.File(name).c_str());
    c.make();
    std::string refusal;
    const std::string got = ReadThrough(c.open, refusal);
    EXPECT_EQ(got, c.contents) << refusal;
    if (*c.contents == '\0') {
      // The message gives the name as it was opened, even when the refused link is a directory in
      // the middle of it, as with bbs/etc/passwd.
      EXPECT_NE(refusal.find(std::string(c.open) + " refused"), std::string::npos) << refusal;
      EXPECT_NE(refusal.find("user 65534"), std::string::npos) << refusal;
      EXPECT_NE(refusal.find("user 0"), std::string::npos) << refusal;
    } else {
      EXPECT_EQ(refusal, "");
    }
  }
}

TEST_F(GuardedOpen, ARefusedFileIsNeitherCreatedNorEmptiedNorAppendedTo) {
  Link(top.File("root/passwd"), "bbs/log", kBbs);
  // Leads to a file that does not exist. Following it with O_CREAT would make a new file in root's
  // directory at the BBS user's choice.
  Link(top.File("root/new.log"), "bbs/new", kBbs);
  // Append, truncate and plain read-write; the last has no O_CREAT, so it alone cannot make the
  // missing file.
  for (const int flags : {O_WRONLY | O_APPEND | O_CREAT, O_WRONLY | O_CREAT | O_TRUNC, O_RDWR}) {
    for (const char* name : {"bbs/log", "bbs/new"}) {
      std::string refusal;
      const int fd = pc::GuardedOpen(top.File(name), flags | O_CLOEXEC, 0666, refusal);
      EXPECT_EQ(fd, -1) << name;
      // With no file there and no leave to create one, the answer is the usual ENOENT and not a
      // refusal.
      if (std::string(name) == "bbs/new" && (flags & O_CREAT) == 0) {
        EXPECT_EQ(errno, ENOENT) << "nothing there, and nothing to make";
      } else {
        EXPECT_EQ(errno, EACCES);
        EXPECT_NE(refusal.find("user 65534"), std::string::npos) << refusal;
      }
      if (fd >= 0) close(fd);
    }
  }
  // The ownership check has to come before O_TRUNC takes effect: a file emptied first and refused
  // afterwards would fail here.
  EXPECT_EQ(top.Read("root/passwd"), "root file\n");
  EXPECT_FALSE(top.Exists("root/new.log"));
}

TEST_F(GuardedOpen, TheBbsUsersLinkToAFileNotMadeYetInItsOwnDirectoryMakesIt) {
  Link("new.log", "bbs/log", kBbs);
  std::string refusal;
  // No file exists yet whose owner could be compared. The link leads into the directory of its own
  // owner, and the file is made there.
  const int fd = pc::GuardedOpen(top.File("bbs/log"), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                                 0644, refusal);
  ASSERT_GE(fd, 0) << refusal;
  ASSERT_EQ(write(fd, "x\n", 2), 2);
  close(fd);
  EXPECT_EQ(top.Read("bbs/new.log"), "x\n");
}

TEST_F(GuardedOpen, AFileWithSeveralHardLinksIsWrittenOnlyFromItsOwnersDirectoryOrRoots) {
  struct Case {
    const char* what;
    const char* file;  // the file linked
    const char* link;  // its second name
    // Whether opening the second name for writing is allowed; reading is allowed in all four
    // cases.
    bool writes;
  };
  for (const Case& c : {
           Case{"root's file in the BBS user's directory", "root/passwd", "bbs/p", false},
           Case{"the BBS user's file in its own directory", "bbs/title", "bbs/t2", true},
           Case{"the BBS user's file in root's directory", "bbs/title", "root/t2", true},
           Case{"root's file in root's directory", "root/passwd", "root/p2", true},
       }) {
    SCOPED_TRACE(c.what);
    // The file now has two names and a link count of 2, the number the refusal has to quote.
    ASSERT_EQ(link(top.File(c.file).c_str(), top.File(c.link).c_str()), 0);
    const std::string before = top.Read(c.file);
    std::string refusal;
    // O_TRUNC changes the file without a write, so its contents afterwards show whether the open
    // went through.
    const int fd = pc::GuardedOpen(top.File(c.link), O_WRONLY | O_TRUNC | O_CLOEXEC, 0, refusal);
    EXPECT_EQ(fd >= 0, c.writes) << refusal;
    if (fd >= 0) close(fd);
    if (c.writes) {
      EXPECT_EQ(top.Read(c.file), "");
    } else {
      EXPECT_EQ(top.Read(c.file), before);
      EXPECT_NE(refusal.find("2 hard links"), std::string::npos) << refusal;
      EXPECT_NE(refusal.find("user 65534"), std::string::npos) << refusal;
    }
    // Read, such a file is the kernel's business as any other.
    const int reading = pc::GuardedOpen(top.File(c.link), O_RDONLY | O_CLOEXEC, 0, refusal);
    EXPECT_GE(reading, 0) << refusal;
    if (reading >= 0) close(reading);
    // Brings the link count back to 1, since passwd and title each serve in two cases.
    unlink(top.File(c.link).c_str());
    // Puts text back after a truncation; on an empty file the next case could not show that
    // anything was emptied.
    top.Write(c.file, "again\n");
  }
}

TEST_F(GuardedOpen, TheKernelsOwnLinksUnderProcAreFollowedButNotTheBbsUsersLinksToThem) {
  std::string refusal;
  // On Linux this name leads through /proc/self/fd to the open standard error, by links that root
  // owns.
  const int fd = pc::GuardedOpen("/dev/stderr", O_WRONLY | O_APPEND | O_CLOEXEC, 0, refusal);
  EXPECT_GE(fd, 0) << refusal;
  if (fd >= 0) close(fd);
  // A descriptor of root's secret that the program holds, named through the BBS user's link.
  const int held = open(top.File("root/secret").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // The name under /proc exists only while `held` is open, so the descriptor is closed after both
  // reads. Following this link would hand out a file the BBS user cannot read.
  Link("/proc/self/fd/" + std::to_string(held), "bbs/a", kBbs);
  std::string text = ReadThrough("bbs/a", refusal);
  EXPECT_EQ(text, "");
  EXPECT_NE(refusal.find("user 65534"), std::string::npos) << refusal;
  // The same target through a link of root's, so the owner of the link is all that differs from
  // the refusal above.
  Link("/proc/self/fd/" + std::to_string(held), "root/b", 0);
  text = ReadThrough("root/b", refusal);
  EXPECT_EQ(text, "secret\n") << refusal;
  close(held);
}

TEST_F(GuardedOpen, RunAsAnotherUserTheKernelsPermissionsAreTheRule) {
  Link(top.File("root/passwd"), "bbs/a", kBbs);
  Link(top.File("root/secret"), "bbs/b", kBbs);
  // A process that has given up root cannot take it back, so a child does it and reports by its
  // exit code.
  const pid_t pid = fork();
  if (pid == 0) {
    // The group goes first: after setuid the process may no longer change it. Code 10 marks a
    // failed switch, as opposed to a failed check.
    if (setgid(kBbs) != 0 || setuid(kBbs) != 0) _exit(10);
    std::string refusal;
    const int world = pc::GuardedOpen(top.File("bbs/a"), O_RDONLY, 0, refusal);
    const int secret = pc::GuardedOpen(top.File("bbs/b"), O_RDONLY, 0, refusal);
    // The world-readable file opens through the very link that root is refused, and the secret
    // fails with the kernel's EACCES and no message. _exit leaves without running the test
    // program's own clean-up in the child.
    _exit(world >= 0 && secret < 0 && errno == EACCES && refusal.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
