// Files that are not files where the door expects its drop file, its configuration or its title
// file: a FIFO, /dev/zero, a directory. None may hang the door or spin it; each reads as the file
// that is not there, with the message the door gives for that. And a configuration an editor
// saved with a UTF-8 byte-order mark still works.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/integration/door_run.h"

namespace {

const std::string kNotRip = "xRIPxxxxxxxxxx";
const std::string kScreenEnd = "\x1B[21;33f";
// Two seconds of an error stop's pause, and room for a loaded machine.
constexpr int kEndBoundMs = 8000;

enum class Odd { kFifo, kDevZero, kDirectory };

void MakeOdd(const ScratchDir& node, const std::string& name, Odd odd) {
  const std::string path = node.File(name);
  unlink(path.c_str());
  switch (odd) {
    case Odd::kFifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      break;
    case Odd::kDevZero:
      ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
      break;
    case Odd::kDirectory:
      ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
      break;
  }
}

struct OddCase {
  const char* what;
  const char* file;
  Odd odd;
  int status;
  const char* message;  // on the local screen
};

void PrintTo(const OddCase& c, std::ostream* os) {
  *os << c.what;
}

class OddFile : public ::testing::TestWithParam<OddCase> {};

TEST_P(OddFile, EndsTheDoorAsAMissingFileDoes) {
  const OddCase& c = GetParam();
  DoorRun run;
  run.node.Write("tavo.bbs", "Encarta 97\r\n");
  run.node.Write("DOOR.SYS", DoorSysText(1, "John Smith", 60, "GR"));
  run.node.Write("tavo.cfg", ConfigText({"BBSTYPE DOORSYS"}));
  MakeOdd(run.node, c.file, c.odd);
  run.Start();
  run.AnswerRipWith(kNotRip, 3000);
  EXPECT_EQ(run.WaitForExit(kEndBoundMs), c.status);
  EXPECT_NE(run.Snapshot().find(c.message), std::string::npos) << run.Snapshot();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OddFile,
    ::testing::Values(
        OddCase{"fifo_drop_file", "DOOR.SYS", Odd::kFifo, 0, "ERROR: Cannot load DOOR.SYS"},
        OddCase{"dev_zero_drop_file", "DOOR.SYS", Odd::kDevZero, 0, "ERROR: Cannot load DOOR.SYS"},
        OddCase{"directory_drop_file", "DOOR.SYS", Odd::kDirectory, 0,
                "ERROR: Cannot load DOOR.SYS"},
        OddCase{"fifo_configuration", "tavo.cfg", Odd::kFifo, 0,
                "ERROR: Configuration file, tavo.cfg, is missing!"},
        OddCase{"dev_zero_configuration", "tavo.cfg", Odd::kDevZero, 0,
                "ERROR: Configuration file, tavo.cfg, is missing!"},
        OddCase{"fifo_title_file", "tavo.bbs", Odd::kFifo, 2,
                "Runtime error 2: cannot open tavo.bbs (file not found)"},
        OddCase{"dev_zero_title_file", "tavo.bbs", Odd::kDevZero, 2,
                "Runtime error 2: cannot open tavo.bbs (file not found)"},
        // A directory is refused as DOS refuses it, for lack of access.
        OddCase{"directory_title_file", "tavo.bbs", Odd::kDirectory, 5,
                "Runtime error 5: cannot open tavo.bbs (access denied)"}),
    [](const auto& info) { return std::string(info.param.what); });

// The screen dump's place is in a directory the BBS's user may write: a FIFO put there, which
// nobody reads, must not hold the door at its end; the caller is handed back as always.
TEST(OddFiles, AFifoInPlaceOfTheScreenDumpDoesNotHoldTheDoorAtItsEnd) {
  DoorRun run;
  WriteDoorSysNode(run.node);
  MakeOdd(run.node, "screen.txt", Odd::kFifo);
  run.Start();
  run.AnswerRipWith(kNotRip);
  ASSERT_TRUE(run.WaitForCaller(kScreenEnd)) << run.Received();
  run.CallerTypes("x");
  EXPECT_EQ(run.WaitForExit(kEndBoundMs), 0);
  struct stat st {};
  ASSERT_EQ(lstat(run.node.File("screen.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(OddFiles, AConfigurationWithAByteOrderMarkWorks) {
  DoorRun run;
  run.node.Write("tavo.bbs", "Encarta 97\r\n");
  run.node.Write("DOOR.SYS", DoorSysText(1, "John Smith", 60, "GR"));
  run.node.Write("tavo.cfg", "\xEF\xBB\xBF" + ConfigText({"BBSTYPE DOORSYS", "BBSNAME Marked"}));
  run.Start();
  run.AnswerRipWith(kNotRip);
  ASSERT_TRUE(run.WaitForCaller(kScreenEnd)) << run.Snapshot();
  EXPECT_NE(run.Received().find("Marked"), std::string::npos);
  run.CallerTypes("x");
  EXPECT_EQ(run.WaitForExit(), 0);
}

}  // namespace
