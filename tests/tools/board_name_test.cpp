// The board name viewdisc shows comes from the file the door reads its configuration from, by
// the same rule, so the viewer and the door show the same name.
#include "tools/board_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kit/config/config_file.h"
#include "kit/state/door_state.h"
#include "pc/machine/dos.h"
#include "tests/support/temp_dir.h"

using namespace korvex;

namespace {

// A nullopt means the file is not written at all, which differs from a file without a BBSNAME: a
// missing tavo.cfg lets korvex.ctl be read, one without the keyword gives the default name.
struct Case {
  const char* what;
  std::optional<std::string> tavoCfg;
  std::optional<std::string> korvexCtl;
  const char* shown;
};

TEST(BoardName, TheViewerReadsTheFileTheDoorReads) {
  // In CP437 0x82 is é, 0xA5 is Ñ and 0xA4 is ñ. The UTF-8 pair C3 A9 must therefore come out as
  // the single byte 0x82, while a 0x82 already in the file stays as it is.
  const Case cases[] = {
      {"tavo.cfg names the board", "BBSNAME The Rusty Anchor\r\n", "BBSNAME Somewhere Else\r\n",
       "The Rusty Anchor"},
      {"tavo.cfg without a BBSNAME", "BBSTYPE DOORSYS\r\n", "BBSNAME Somewhere Else\r\n",
       kDefaultBbsName},
      {"only korvex.ctl", std::nullopt, "BBSNAME Somewhere Else\r\n", "Somewhere Else"},
      {"the last BBSNAME counts", "BBSNAME First\r\nBBSNAME Second\r\n", std::nullopt, "Second"},
      {"korvex.ctl without a BBSNAME", std::nullopt, "STATUS ON\r\n", kDefaultBbsName},
      {"a UTF-8 tavo.cfg",
       "\xEF\xBB\xBF"
       "BBSNAME Caf\xC3\xA9 \xC3\x91o\xC3\xB1o\n",
       std::nullopt, "Caf\x82 \xA5o\xA4o"},
      {"a CP437 tavo.cfg", "BBSNAME Caf\x82\r\n", std::nullopt, "Caf\x82"},
      {"a byte-order mark before CP437",
       "\xEF\xBB\xBF"
       "BBSNAME Caf\x82\r\n",
       std::nullopt, "Caf\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh directory for each case, since a tavo.cfg left by an earlier one would win over
    // korvex.ctl.
    TempDir dir;
    if (c.tavoCfg) dir.Write("tavo.cfg", *c.tavoCfg);
    if (c.korvexCtl) dir.Write("korvex.ctl", *c.korvexCtl);
    EXPECT_EQ(ReadBoardName(), c.shown);
    // Door is global, so it is reset first, or a name read for the case before could still be
    // there.
    ResetDoorState();
    pc::SetProgramArguments(1, nullptr);
    ReadConfiguration("tavo.cfg");
    EXPECT_EQ(Door.BbsName.str(), ReadBoardName()) << "the door shows the same name";
  }
}

TEST(BoardName, NoConfigurationFileGivesTheDefaultName) {
  TempDir dir;
  EXPECT_EQ(ReadBoardName(), kDefaultBbsName);
}

}  // namespace
