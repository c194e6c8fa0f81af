// One whole door run for every drop-file type, from the sample files: the door reaches the disc
// screen with the caller's name and time on the status line.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/integration/door_run.h"

namespace {

std::string Fixture(const std::string& relative) {
  std::ifstream in(std::string(KORVEX_SOURCE_DIR) + "/tests/fixtures/dropfiles/" + relative,
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct RunCase {
  const char* boardType;
  const char* fixture;   // below tests/fixtures/dropfiles
  const char* fileName;  // as the door looks for it
  const char* statusName;
  const char* node;
};

class DropFileRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(DropFileRun, ReachesTheDiscScreenWithTheCallerOnTheStatusLine) {
  const RunCase& c = GetParam();
  DoorRun run;
  run.node.Write("tavo.bbs", "Encarta 97\r\n");
  // The PCBoard 12 record names no port: the sysop gives it in the configuration.
  run.node.Write("tavo.cfg", ConfigText({std::string("BBSTYPE ") + c.boardType, "COMPORT 1"}));
  run.node.Write(c.fileName, Fixture(c.fixture));
  run.Start();
  run.AnswerRipWith("xxxxxxxxxxxxxx", 3000);
  // A remote caller sees the screen; a sample that makes the call local shows it only locally.
  run.WaitForCaller("\x1B[21;33f", 3000);
  run.CallerTypes("x");
  run.SysopTypes("x");
  ASSERT_EQ(run.WaitForExit(), 0) << run.Stderr();
  const std::vector<std::string> rows = run.ScreenRows();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[20].substr(20, 26), "Press [ENTER] To Return To");
  EXPECT_EQ(rows[24].substr(0, std::string(c.statusName).size()), c.statusName);
  EXPECT_NE(rows[24].find(std::string("Door Game - Node ") + c.node), std::string::npos)
      << rows[24];
  EXPECT_NE(rows[24].find(':', 73), std::string::npos) << "the time left at column 74";
}

INSTANTIATE_TEST_SUITE_P(
    EveryFormat, DropFileRun,
    ::testing::Values(RunCase{"QUICK", "DORINFO1.DEF", "DORINFO1.DEF", "JOHN PUBLIC", "1"},
                      RunCase{"RBBS", "DORINFO1.DEF", "DORINFO1.DEF", "JOHN PUBLIC", "1"},
                      RunCase{"PCB12", "pcb12/PCBOARD.SYS", "PCBOARD.SYS", "JOHN QPUBLIC", "1"},
                      RunCase{"WWIV", "CHAIN.TXT", "chain.txt", "LENA HOVDE", "1"},
                      RunCase{"PCB15", "pcb15/PCBOARD.SYS", "PCBOARD.SYS", "ERIK VANTERPOOL", "1"},
                      RunCase{"PCB14", "pcb15/PCBOARD.SYS", "PCBOARD.SYS", "ERIK VANTERPOOL", "1"},
                      RunCase{"PHOENIX", "INFO.BBS", "INFO.BBS", "PAT OKONKWO", "1"},
                      RunCase{"CALLINFO", "CALLINFO.BBS", "CALLINFO.BBS", "ALICE VERNE", "1"},
                      RunCase{"DOORSYS", "DOOR.SYS", "DOOR.SYS", "MARTA QUILL", "1"},
                      RunCase{"SPITFIRE", "SFDOORS.DAT", "SFDOORS.DAT", "BRAM ODUYA", "1"},
                      RunCase{"2AM", "JUMPER.DAT", "JUMPER.DAT", "MARY ANN CASTELLANOS", "1"},
                      RunCase{"TRIBBS", "TRIBBS.SYS", "TRIBBS.SYS", "FELIX MARCHETTI", "2"}),
    [](const auto& info) {
      return std::string(info.param.boardType == std::string("2AM") ? "TwoAM"
                                                                    : info.param.boardType);
    });

}  // namespace
