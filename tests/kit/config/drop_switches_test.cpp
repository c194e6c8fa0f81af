// /D and /H: where a BBS of today says the drop file and the caller's socket are.
#include <gtest/gtest.h>

#include <filesystem>

#include "kit/config/command_line.h"
#include "kit/dropfiles/drop_file.h"
#include "tests/kit/config/door_fixture.h"

using namespace korvex;

namespace {

class DropSwitches : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    std::filesystem::create_directories("Nodes/Node1");
    WriteFile("Nodes/Node1/Door.Sys", "x");
  }
  static std::string Cwd() { return std::filesystem::current_path().string(); }
};

struct PathCase {
  std::vector<std::string> args;
  std::string path;   // DropFilePath after the command line
  std::string given;  // DropFileGiven
};

TEST_F(DropSwitches, DNamesAFileOrADirectory) {
  const std::string cwd = Cwd();
  const PathCase cases[] = {
      // A file: the name wins, the letter case stays as written.
      {{"/D" + cwd + "/Nodes/Node1/Door.Sys"}, "", cwd + "/Nodes/Node1/Door.Sys"},
      {{"/d" + cwd + "/Nodes/Node1/My.Drop"}, "", cwd + "/Nodes/Node1/My.Drop"},  // not there yet
      // A directory: as /P, with the case kept and the separator added.
      {{"/D" + cwd + "/Nodes/Node1"}, cwd + "/Nodes/Node1\\", ""},
      {{"/D" + cwd + "/Nodes/Node1/"}, cwd + "/Nodes/Node1/", ""},
      {{"/Dnodes\\node1\\"}, "nodes\\node1\\", ""},
      {{"/DNodes/Node1"}, "Nodes/Node1\\", ""},  // relative to the door's directory
      // Nothing named: /D alone changes nothing.
      {{"/D"}, "", ""},
      {{"/P/bbs", "/D"}, "/BBS\\", ""},
      // The later of /P and /D decides.
      {{"/D/x/door.sys", "/P/bbs"}, "/BBS\\", ""},
      {{"/P/bbs", "/D/x/door.sys"}, "/BBS\\", "/x/door.sys"},
      {{"/D/x/door.sys", "/D" + cwd + "/Nodes"}, cwd + "/Nodes\\", ""},
  };
  for (const PathCase& c : cases) {
    ResetDoorState();
    SetArguments(c.args);
    ParseCommandLine();
    EXPECT_EQ(Door.DropFilePath.str(), c.path) << c.args.back();
    EXPECT_EQ(Door.DropFileGiven.str(), c.given) << c.args.back();
  }
}

TEST_F(DropSwitches, TheFileDNamesIsTheOneEveryReaderOpens) {
  SetArguments({"/D" + Cwd() + "/Nodes/Node1/Door.Sys"});
  ParseCommandLine();
  EXPECT_EQ(DropFileName("DOOR.SYS"), Cwd() + "/Nodes/Node1/Door.Sys");
  EXPECT_EQ(DropFileName("DORINFO1.DEF"), Cwd() + "/Nodes/Node1/Door.Sys");
  SetArguments({"/D" + Cwd() + "/NODES/NODE1"});
  ParseCommandLine();
  EXPECT_EQ(DropFileName("DOOR.SYS"), Cwd() + "/NODES/NODE1\\DOOR.SYS");
  EXPECT_EQ(pc::ResolveDosName(DropFileName("DOOR.SYS")), Cwd() + "/Nodes/Node1/Door.Sys");
}

TEST_F(DropSwitches, AVeryLongPathIsCutToItsField) {
  SetArguments({"/D/" + std::string(300, 'd')});
  ParseCommandLine();
  EXPECT_EQ(Door.DropFileGiven.size(), 255u);
  EXPECT_EQ(DropFileName("DOOR.SYS").size(), 255u);
}

struct HandleCase {
  std::vector<std::string> args;
  bool given;
  int32_t handle;
};

TEST_F(DropSwitches, HNamesTheInheritedDescriptor) {
  const HandleCase cases[] = {
      {{}, false, 0},
      {{"/H3"}, true, 3},
      {{"/h12"}, true, 12},
      {{"/H$10"}, true, 16},
      {{"/H"}, true, 0},     // the number rule: nothing is 0, standard input
      {{"/Hx"}, true, 0},    //
      {{"/H-1"}, true, -1},  // no descriptor: the wiring stays as it is
      {{"/H3", "/H5"}, true, 5},
      {{"-H3"}, false, 0},
  };
  for (const HandleCase& c : cases) {
    ResetDoorState();
    SetArguments(c.args);
    ParseCommandLine();
    EXPECT_EQ(Door.LineHandleGiven, c.given) << (c.args.empty() ? "" : c.args.back());
    EXPECT_EQ(Door.LineHandle, c.handle) << (c.args.empty() ? "" : c.args.back());
  }
}

TEST_F(DropSwitches, TheCommandLineStartsWithNoFileAndNoHandle) {
  Door.DropFileGiven = "/old/door.sys";
  Door.LineHandleGiven = true;
  Door.LineHandle = 4;
  SetArguments({"/N2"});
  ParseCommandLine();
  EXPECT_EQ(Door.DropFileGiven, "");
  EXPECT_FALSE(Door.LineHandleGiven);
}

}  // namespace
