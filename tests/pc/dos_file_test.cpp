// Files opened by DOS name: only regular files open, the open never waits, a read is bounded
// and sees signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "pc/host/signals.h"
#include "pc/machine/dos_files.h"
#include "tests/support/halt_trap.h"
#include "tests/support/scratch_dir.h"

namespace {

// One kind of thing a DOS name may lead to: what tells Make what to build and names the test,
// error is the code Open must return for it.
struct NotAFile {
  const char* what;
  int error;
};

class DosFileOpen : public ::testing::TestWithParam<NotAFile> {
 protected:
  // Makes `name` in the scratch directory the kind of thing the case names.
  std::string Make(const std::string& what) {
    // The fixed name cannot clash, since gtest builds a new fixture, and with it a new scratch
    // directory, for each case.
    const std::string path = dir.File("thing");
    if (what == "fifo") {
      EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
    } else if (what == "dev_zero") {
      // A link reaches the device without the rights needed to create one, and makes Open judge
      // the target and not the link.
      EXPECT_EQ(symlink("/dev/zero", path.c_str()), 0);
    } else if (what == "dev_null") {
      EXPECT_EQ(symlink("/dev/null", path.c_str()), 0);
    } else if (what == "directory") {
      EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
    } else if (what == "socket") {
      // Binding the socket is what creates its entry in the file system.
      listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      // The struct starts zeroed and the last byte is never copied over, so the path stays
      // terminated.
      std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
      EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    return path;
  }
  void TearDown() override {
    if (listener_ >= 0) close(listener_);
  }
  ScratchDir dir;
  int listener_ = -1;
};

TEST_P(DosFileOpen, RefusesWhatIsNotARegularFileWithoutWaiting) {
  const std::string path = Make(GetParam().what);
  // Both modes matter: the system itself refuses to open a directory for writing but lets it be
  // opened for reading, so the read case depends on a check of the file's kind.
  for (pc::FileMode mode : {pc::FileMode::kRead, pc::FileMode::kReadWrite}) {
    pc::DosFile f;
    // A FIFO without a writer would block a plain open for ever; this returns at once.
    EXPECT_EQ(f.Open(path, mode), GetParam().error);
    EXPECT_FALSE(f.IsOpen());
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DosFileOpen,
                         ::testing::Values(NotAFile{"fifo", pc::kDosFileNotFound},
                                           NotAFile{"dev_zero", pc::kDosFileNotFound},
                                           NotAFile{"dev_null", pc::kDosFileNotFound},
                                           NotAFile{"socket", pc::kDosFileNotFound},
                                           NotAFile{"directory", pc::kDosAccessDenied}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(DosFile, ARegularFileIsReadBlockingAsItAlwaysWas) {
  ScratchDir dir;
  dir.Write("DOOR.SYS", "COM1:\r\n");
  pc::DosFile f;
  // Written in upper case and opened in lower case, so the case of the name must not matter here.
  ASSERT_EQ(f.Open(dir.File("door.sys"), pc::FileMode::kRead), pc::kDosOk);
  uint8_t b = 0;
  // Starts at -1 so that the check below shows ReadByte setting the code on success as well.
  int error = -1;
  ASSERT_TRUE(f.ReadByte(b, error));
  EXPECT_EQ(b, 'C');
  EXPECT_EQ(error, pc::kDosOk);
}

TEST(DosFile, AReadGivesAtMostItsBoundAndThenSeesTheEnd) {
  // A file without end (one that grows as it is read) stands in as a hole larger than the bound.
  ScratchDir dir;
  dir.Write("big", "");
  // The hole takes up no disk space and reads as zeros. It runs 4096 bytes past the limit, so the
  // end seen below comes from the bound and not from the file.
  ASSERT_EQ(truncate(dir.File("big").c_str(), static_cast<off_t>(pc::DosFile::kReadLimit) + 4096),
            0);
  pc::DosFile f;
  ASSERT_EQ(f.Open(dir.File("big"), pc::FileMode::kRead), pc::kDosOk);
  // The limit must be a multiple of this 1 MiB chunk, otherwise the last ReadExact would ask for
  // more than the bound allows and fail.
  std::string chunk(1 << 20, '\0');
  uint64_t total = 0;
  int error = pc::kDosOk;
  uint8_t b = 0;
  while (total < pc::DosFile::kReadLimit) {
    ASSERT_EQ(f.ReadExact(chunk.data(), chunk.size()), pc::kDosOk) << "after " << total;
    total += chunk.size();
  }
  // False together with kDosOk means the end of the file, as opposed to a read error.
  EXPECT_FALSE(f.ReadByte(b, error));
  EXPECT_EQ(error, pc::kDosOk);
}

TEST(DosFile, ASignalWhileAFileIsReadEndsTheProgramInOrder) {
  ScratchDir dir;
  dir.Write("tavo.cfg", std::string(8192, 'A'));
  pc::InstallSignalHandlers();
  pc::DosFile f;
  ASSERT_EQ(f.Open(dir.File("tavo.cfg"), pc::FileMode::kRead), pc::kDosOk);
  // Requested before the first read, so the outcome does not depend on timing.
  pc::RequestBreak(SIGTERM);
  // The loop checks for no signal itself, so ReadByte has to notice it. If it did not, the loop
  // would simply stop at the end of the 8192 bytes. The code expected is 128 + 15 = 143.
  EXPECT_EQ(ExitCodeOf([&] {
              uint8_t b = 0;
              int error = 0;
              while (f.ReadByte(b, error)) {
              }
            }),
            128 + SIGTERM);
}

}  // namespace
