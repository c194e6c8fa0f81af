/*
 * Checks how a configuration file on disk becomes the fields of the global Door record, and how a
 * bad or missing file ends the program. The ConfigFile tests run ReadConfiguration inside
 * ExitCodeOf, which gives -1 when the call returned and the exit code when the program stopped,
 * and then look at Door, the screen or the recorded delays. Together they fix an order: defaults
 * first, then the command-line switches, then the file's lines, with /L still beating the file's
 * board type. The closing tests take the stop's text and the building of the file name by
 * themselves, without the fixture.
 */
#include "kit/config/config_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "kit/reading/fatal_stop.h"
#include "tests/kit/config/door_fixture.h"

using namespace korvex;

namespace {

class ConfigFile : public DoorTest {
 protected:
  // Reads tavo.cfg holding the given lines; the test fails if the program ends.
  void Read(std::initializer_list<std::string_view> lines, std::string_view end = "\r\n") {
    WriteFile("tavo.cfg", JoinLines(lines, end));
    // ASSERT_EQ needs a function that returns void, and when it fails it leaves only this helper:
    // the calling test goes on to its own checks. The first screen row goes into the failure
    // message because a stop writes its error there.
    ASSERT_EQ(ExitCodeOf([] { ReadConfiguration("tavo.cfg"); }), -1) << TrimmedScreenRow(1);
  }
  // Reads tavo.cfg holding the given lines and gives the exit code the program ended with.
  int ReadUntilStop(std::initializer_list<std::string_view> lines) {
    // The result is left for the caller to check: -1 here would mean that the bad line did not
    // stop the program.
    WriteFile("tavo.cfg", JoinLines(lines));
    return ExitCodeOf([] { ReadConfiguration("tavo.cfg"); });
  }
};

TEST_F(ConfigFile, AnEmptyFileLeavesEveryDefault) {
  // Fields given the opposite of their default, such as UseColor and LockedBaud, show that reading
  // puts the default back. SkipFossilInit, ComPort and the two status colours start with the very
  // values expected below, so they show only that an empty file does not change them.
  Door.SkipFossilInit = false;
  Door.ComPort = 0;
  Door.StatusFore = 7;
  Door.StatusBack = 1;
  Door.UseColor = false;
  Door.LocalScreenOff = true;
  Door.NetworkSwitch = true;
  Door.UseFossil = true;
  Door.LockedBaud = 9600;
  Door.DorinfoGraphicsShift = true;
  Read({});
  EXPECT_EQ(Door.MaxTime, 999);
  EXPECT_TRUE(Door.UseColor);
  EXPECT_EQ(Door.SysopFirstName, "DORAN");
  EXPECT_EQ(Door.SysopLastName, "MELKIS");
  EXPECT_EQ(Door.BbsName, "The Copper Kettle BBS");
  EXPECT_EQ(Door.PauseCode, "@PAUSE@");
  EXPECT_EQ(Door.BbsType, kBbsLocal);
  EXPECT_TRUE(Door.StatusLine);
  EXPECT_FALSE(Door.DorinfoGraphicsShift);
  EXPECT_FALSE(Door.NetworkSwitch);
  EXPECT_FALSE(Door.LocalScreenOff);
  EXPECT_FALSE(Door.UseFossil);
  EXPECT_FALSE(Door.SkipFossilInit);
  EXPECT_EQ(Door.LockedBaud, 0);
  EXPECT_EQ(Door.ComPort, 0);
  EXPECT_EQ(Door.StatusFore, 7);
  EXPECT_EQ(Door.StatusBack, 1);
  // A read that succeeds writes nothing on the screen.
  EXPECT_TRUE(ScreenLines().empty());
}

struct BoardTypeCase {
  const char* line;
  uint8_t code;
};

// WC30 and DOORSYS share code 11. The keyword and its word match in either letter case, several
// blanks may stand between them, and a further word on the line is ignored.
TEST_F(ConfigFile, EveryBoardTypeWordGivesItsCode) {
  const BoardTypeCase cases[] = {
      {"BBSTYPE LOCAL", 1},     {"BBSTYPE QUICK", 3},    {"BBSTYPE PCB12", 4},
      {"BBSTYPE WWIV", 5},      {"BBSTYPE PCB15", 6},    {"BBSTYPE RBBS", 7},
      {"BBSTYPE PHOENIX", 8},   {"BBSTYPE CALLINFO", 9}, {"BBSTYPE PCB14", 10},
      {"BBSTYPE WC30", 11},     {"BBSTYPE DOORSYS", 11}, {"bbstype doorsys", 11},
      {"BBSTYPE SPITFIRE", 12}, {"BBSTYPE 2AM", 13},     {"BbsType  TriBBS  extra", 14},
      {"BBSTYPE DOOR32", 15},   {"bbstype door32", 15},
  };
  for (const BoardTypeCase& c : cases) {
    Read({c.line});
    EXPECT_EQ(Door.BbsType, c.code) << c.line;
  }
}

// The field is a function and not a value because Door's fields differ in type and must be looked
// at after the file was read; bools and small integers alike come back as int64_t.
struct KeywordCase {
  std::vector<const char*> lines;
  std::function<int64_t()> field;
  int64_t value;
};

// Numbers wrap to their field: MAXTIME 70000 gives 70000 - 65536 = 4464, STATFORE 300 gives 44,
// and the port base 12345, read as hexadecimal, keeps its low 16 bits, 0x2345. A port base is
// hexadecimal without a '$', and with one it becomes 0, while COMPORT does take $3. A missing or
// unreadable number stores 0, so a bare MAXTIME gives 0 and not the default 999. FOSSIL does not
// undo the skipped init of an earlier XFOSSIL line.
TEST_F(ConfigFile, KeywordsSetTheirFields) {
  const KeywordCase cases[] = {
      {{"STATUS off"}, [] { return Door.StatusLine; }, 0},
      {{"STATUS OFF", "STATUS ON"}, [] { return Door.StatusLine; }, 1},
      {{"FOSSIL"}, [] { return Door.UseFossil; }, 1},
      {{"FOSSIL"}, [] { return Door.SkipFossilInit; }, 0},
      {{"XFOSSIL"}, [] { return Door.UseFossil; }, 1},
      {{"XFOSSIL"}, [] { return Door.SkipFossilInit; }, 1},
      {{"XFOSSIL", "FOSSIL"}, [] { return Door.SkipFossilInit; }, 1},
      {{"FOSSIL", "XFOSSIL"}, [] { return Door.UseFossil && Door.SkipFossilInit; }, 1},
      {{"LOCKBAUD 38400"}, [] { return Door.LockedBaud; }, 38400},
      {{"LOCKBAUD 115200"}, [] { return Door.LockedBaud; }, 115200},
      {{"LOCKBAUD fast"}, [] { return Door.LockedBaud; }, 0},
      {{"PORT2 2F8 3"}, [] { return Door.PortBaseSetting[1]; }, 0x2F8},
      {{"PORT2 2F8 3"}, [] { return Door.PortIrqSetting[1]; }, 3},
      {{"PORT2 $2F8 3"}, [] { return Door.PortBaseSetting[1]; }, 0},
      {{"PORT2 $2F8 3"}, [] { return Door.PortIrqSetting[1]; }, 3},
      {{"PORT2 2F8"}, [] { return Door.PortIrqSetting[1]; }, 0},
      {{"port4 2e8 15"}, [] { return Door.PortBaseSetting[3]; }, 0x2E8},
      {{"PORT4 2E8 15"}, [] { return Door.PortIrqSetting[3]; }, 15},
      {{"PORT1 3F8 4"}, [] { return Door.PortBaseSetting[0]; }, 0x3F8},
      {{"PORT3 3E8 300"}, [] { return Door.PortIrqSetting[2]; }, 44},
      {{"PORT3 12345 4"}, [] { return Door.PortBaseSetting[2]; }, 0x2345},
      {{"PORT5 2F8 3"}, [] { return Door.PortBaseSetting[1] + Door.PortIrqSetting[1]; }, 0},
      {{"STATFORE 14"}, [] { return Door.StatusFore; }, 14},
      {{"STATFORE 300"}, [] { return Door.StatusFore; }, 44},
      {{"STATBACK 4"}, [] { return Door.StatusBack; }, 4},
      {{"MAXTIME 60"}, [] { return Door.MaxTime; }, 60},
      {{"MAXTIME 70000"}, [] { return Door.MaxTime; }, 4464},
      {{"MAXTIME"}, [] { return Door.MaxTime; }, 0},
      {{"MONO"}, [] { return Door.UseColor; }, 0},
      {{"MONO", "COLOR"}, [] { return Door.UseColor; }, 1},
      {{"COLOR1"}, [] { return Door.DorinfoGraphicsShift; }, 1},
      {{"COLOR1"}, [] { return Door.UseColor; }, 1},
      {{"COMPORT 2"}, [] { return Door.ComPort; }, 2},
      {{"COMPORT x"}, [] { return Door.ComPort; }, 0},
      {{"COMPORT $3"}, [] { return Door.ComPort; }, 3},
      {{"COMPORT 2 "}, [] { return Door.ComPort; }, 2},  // the word ends at the space
      {{"COMPORT\t2"}, [] { return Door.ComPort; }, 0},  // a tab is part of the keyword
      {{";COMPORT 2"}, [] { return Door.ComPort; }, 0},
      {{" ;COMPORT 2"}, [] { return Door.ComPort; }, 0},
      {{"  ;COMPORT 2"}, [] { return Door.ComPort; }, 0},
      {{"  COMPORT 2"}, [] { return Door.ComPort; }, 2},
      {{"COMPORTS 2"}, [] { return Door.ComPort; }, 0},
      // With a tab the keyword and its word are one word: no keyword, so no error either.
      {{"BBSTYPE\tXYZ"}, [] { return Door.BbsType; }, 1},
  };
  for (const KeywordCase& c : cases) {
    // The PORT5 case expects nothing in the second port's fields, which the PORT2 cases before it
    // have filled, so each case starts from a clean Door.
    ResetDoorState();
    std::string text;
    for (const char* l : c.lines)
      text += std::string(l) + "\r\n";
    WriteFile("tavo.cfg", text);
    // Asserted in the test body itself, so a stop ends the whole test before a field of a
    // half-read file is compared.
    ASSERT_EQ(ExitCodeOf([] { ReadConfiguration("tavo.cfg"); }), -1) << text;
    EXPECT_EQ(c.field(), c.value) << text;
  }
}

// Blanks before and after the text are dropped; the two and three blanks inside it stay, and so
// does its letter case, unlike the keyword's, which does not matter.
TEST_F(ConfigFile, TextValuesKeepInnerSpacesAndCase) {
  Read({"BBSNAME   The  Copper   Kettle  ", "SYSOPFIRST  mary ann", "SYSOPLAST O'Neil",
        "PAUSECODE [more]"});
  EXPECT_EQ(Door.BbsName, "The  Copper   Kettle");
  EXPECT_EQ(Door.SysopFirstName, "mary ann");
  EXPECT_EQ(Door.SysopLastName, "O'Neil");
  EXPECT_EQ(Door.PauseCode, "[more]");

  Read({"bbsname my board"});
  EXPECT_EQ(Door.BbsName, "my board");
}

// The cut is silent: 100 characters become 70 for the board's name and 30 for the sysop's first
// name, and the program goes on.
TEST_F(ConfigFile, TextValuesAreCutToTheirFields) {
  const std::string longName(100, 'n');
  WriteFile("tavo.cfg", "BBSNAME " + longName + "\r\nSYSOPFIRST " + longName + "\r\n");
  ASSERT_EQ(ExitCodeOf([] { ReadConfiguration("tavo.cfg"); }), -1);
  EXPECT_EQ(Door.BbsName.str(), std::string(70, 'n'));
  EXPECT_EQ(Door.SysopFirstName.str(), std::string(30, 'n'));
}

// The empty text replaces the default name. This differs from BBSTYPE, STATUS and CHARSET, where a
// missing value stops the program.
TEST_F(ConfigFile, AKeywordWithNothingAfterItStoresAnEmptyText) {
  Read({"BBSNAME", "SYSOPLAST   "});
  EXPECT_EQ(Door.BbsName, "");
  EXPECT_EQ(Door.SysopLastName, "");
}

TEST_F(ConfigFile, TheLaterLineWins) {
  Read({"BBSNAME First Board", "BBSNAME Second Board"});
  EXPECT_EQ(Door.BbsName, "Second Board");
}

// If a lone CR did not end a line, the three lines would be one, and only BBSTYPE would be seen as
// a keyword.
TEST_F(ConfigFile, ReadsFilesWithLfAloneAndWithCrAlone) {
  for (std::string_view end : {"\n", "\r"}) {
    Read({"BBSTYPE DOORSYS", "BBSNAME Lakeside", "COMPORT 2"}, end);
    EXPECT_EQ(Door.BbsType, kBbsDoorSys);
    EXPECT_EQ(Door.BbsName, "Lakeside");
    EXPECT_EQ(Door.ComPort, 2);
  }
}

TEST_F(ConfigFile, StopsReadingAtCtrlZ) {
  // The blank after \x1A ends the escape: the B of BBSNAME is a hexadecimal digit and would be
  // taken into it. That blank does not hide the keyword, since blanks before a keyword are
  // skipped, so only Ctrl-Z, the DOS end-of-file mark, can keep the second name out.
  WriteFile("tavo.cfg", "BBSNAME Before\r\n\x1A BBSNAME After\r\n");
  ASSERT_EQ(ExitCodeOf([] { ReadConfiguration("tavo.cfg"); }), -1);
  EXPECT_EQ(Door.BbsName, "Before");
}

TEST_F(ConfigFile, TheFileOverridesTheComPortAndSpeedSwitches) {
  SetArguments({"/C2", "/B19200"});
  Read({"COMPORT 1", "LOCKBAUD 38400"});
  EXPECT_EQ(Door.ComPort, 1);
  EXPECT_EQ(Door.LockedBaud, 38400);

  // This file names neither field, so the switches' 2 and 19200 must come back over the 1 and
  // 38400 left by the read above.
  SetArguments({"/C2", "/B19200"});
  Read({"BBSNAME x"});
  EXPECT_EQ(Door.ComPort, 2);
  EXPECT_EQ(Door.LockedBaud, 19200);
}

// The file's DOORSYS alone would give code 11. The switch has to be looked at again after the
// lines are read, because switches are otherwise applied before the file and would lose to it.
TEST_F(ConfigFile, TheLocalSwitchOverridesTheBoardType) {
  SetArguments({"/L"});
  Read({"BBSTYPE DOORSYS"});
  EXPECT_EQ(Door.BbsType, kBbsLocal);
  EXPECT_TRUE(Door.ForceLocal);
}

// The defaults turn both fields off, so switches applied before them would be lost.
TEST_F(ConfigFile, SwitchesAreAppliedAfterTheDefaults) {
  SetArguments({"/V", "/W"});
  Read({});
  EXPECT_TRUE(Door.LocalScreenOff);
  EXPECT_TRUE(Door.NetworkSwitch);
}

// On a case-sensitive file system these are two different names, so opening the given name as it
// stands would not find the file.
TEST_F(ConfigFile, FindsTheFileWhateverItsLetterCase) {
  WriteFile("TAVO.CFG", "BBSNAME Upper\r\n");
  ASSERT_EQ(ExitCodeOf([] { ReadConfiguration("tavo.cfg"); }), -1);
  EXPECT_EQ(Door.BbsName, "Upper");
}

// The fallback is written in upper case here and in lower case in the next test, so its name too
// is found in either case.
TEST_F(ConfigFile, FallsBackToKorvexCtl) {
  WriteFile("KORVEX.CTL", "BBSNAME Fallback\r\n");
  ASSERT_EQ(ExitCodeOf([] { ReadConfiguration("tavo.cfg"); }), -1);
  EXPECT_EQ(Door.BbsName, "Fallback");
}

// All three files exist at first, so the name read tells which one was tried first.
TEST_F(ConfigFile, TheSuffixSwitchNamesTheFileTriedFirst) {
  WriteFile("tavo.cfg", "BBSNAME Plain\r\n");
  WriteFile("tavo7.cfg", "BBSNAME Seven\r\n");
  WriteFile("korvex.ctl", "BBSNAME Fallback\r\n");
  SetArguments({"/M7"});
  ASSERT_EQ(ExitCodeOf([] { ReadConfiguration("tavo.cfg"); }), -1);
  EXPECT_EQ(Door.BbsName, "Seven");

  // The /M7 set above still holds, so the name looked for is again tavo7.cfg. With that gone the
  // search goes straight to korvex.ctl, although a plain tavo.cfg is there.
  std::filesystem::remove("tavo7.cfg");
  ASSERT_EQ(ExitCodeOf([] { ReadConfiguration("tavo.cfg"); }), -1);
  EXPECT_EQ(Door.BbsName, "Fallback");  // not tavo.cfg: the suffix stays
}

TEST_F(ConfigFile, AMissingFileStopsWithItsMessage) {
  SetArguments({"/M7"});
  // Static because the handler below is a lambda without captures, which can set only a variable
  // that is not local to the call. It outlives the test, so it is cleared by hand before use.
  static bool exitChainRan;
  exitChainRan = false;
  pc::ExitProc = [] { exitChainRan = true; };
  // A fatal stop ends with code 0, as a normal end does. Only the -1 for a call that returned
  // tells the two outcomes apart here, so the message and the exit handler are checked as well.
  EXPECT_EQ(ExitCodeOf([] { ReadConfiguration("tavo.cfg"); }), 0);
  EXPECT_EQ(ScreenLines(),
            std::vector<std::string>{"ERROR: Configuration file, tavo7.cfg, is missing!"});
  EXPECT_EQ(delays, std::vector<uint32_t>{2000});
  EXPECT_TRUE(exitChainRan);
}

// The message gives the name that was asked for, not that of the fallback, which was not found
// either.
TEST_F(ConfigFile, AMissingFileWithoutSuffixNamesTheGivenName) {
  EXPECT_EQ(ExitCodeOf([] { ReadConfiguration("tavo.cfg"); }), 0);
  EXPECT_EQ(TrimmedScreenRow(1), "ERROR: Configuration file, tavo.cfg, is missing!");
}

// The stop names the keyword, the value as written and its line, so the sysop finds it.
TEST_F(ConfigFile, BadBoardTypeAndStatusWordsStop) {
  // A comma is not a separator, so "on," is an unknown word. The escape byte in the last case is
  // shown as '?', so the value in the message cannot act as a terminal sequence.
  struct Case {
    const char* line;
    const char* told;
  } bad[] = {
      {"BBSTYPE XYZ", "BBSTYPE \"XYZ\""},   {"BBSTYPE", "BBSTYPE without a value"},
      {"STATUS", "STATUS without a value"}, {"STATUS maybe", "STATUS \"maybe\""},
      {"status on,", "STATUS \"on,\""},     {"STATUS \x1b[2J", "STATUS \"?[2J\""},
  };
  for (const Case& c : bad) {
    const char* line = c.line;
    // The checks below want exactly one line on the screen and exactly one delay, so what the
    // previous case left must go first.
    pc::ResetVideo();
    console::ResetConsole();
    delays.clear();
    // The bad line stands between two good ones: this makes its number 2, and shows that reading
    // stops there.
    EXPECT_EQ(ReadUntilStop({"BBSNAME Taken", line, "SYSOPFIRST Never"}), 0) << line;
    EXPECT_EQ(ScreenLines(),
              std::vector<std::string>{"ERROR: Invalid parameter: " + std::string(c.told) +
                                       " on line 2 of tavo.cfg"})
        << line;
    EXPECT_EQ(delays, std::vector<uint32_t>{2000}) << line;
    // Lines before the bad one have taken effect; nothing after it.
    EXPECT_EQ(Door.BbsName, "Taken");
    EXPECT_EQ(Door.SysopFirstName, "DORAN");
  }
}

// The hyphen in UTF-8 and CP-437 is optional, and a bare 437 or IBM437 will do too. The CP437
// words give the same mode as a file with no CHARSET line, so for them it is mainly the check
// inside Read that counts: a word not accepted would have stopped the program.
TEST_F(ConfigFile, CharsetNamesTheCallersCharacterSet) {
  struct Case {
    const char* line;
    pc::CharsetMode mode;
  } cases[] = {
      {"BBSNAME x", pc::CharsetMode::kCp437},      {"CHARSET CP437", pc::CharsetMode::kCp437},
      {"CHARSET UTF8", pc::CharsetMode::kUtf8},    {"charset utf8", pc::CharsetMode::kUtf8},
      {"Charset Auto", pc::CharsetMode::kAuto},    {"CHARSET AUTO extra", pc::CharsetMode::kAuto},
      {"CHARSET UTF-8", pc::CharsetMode::kUtf8},   {"charset utf-8", pc::CharsetMode::kUtf8},
      {"CHARSET IBM437", pc::CharsetMode::kCp437}, {"CHARSET cp-437", pc::CharsetMode::kCp437},
      {"CHARSET 437", pc::CharsetMode::kCp437},
  };
  for (const Case& c : cases) {
    Read({c.line});
    EXPECT_EQ(Door.CallerCharset, c.mode) << c.line;
  }
  Read({"CHARSET UTF8", "CHARSET AUTO"});
  EXPECT_EQ(Door.CallerCharset, pc::CharsetMode::kAuto) << "the later line wins";
}

// Only the listed spellings pass: a hyphen in UTF-8 is accepted, an underscore is not.
TEST_F(ConfigFile, BadCharsetWordsStopAsStatusWordsDo) {
  struct Case {
    const char* line;
    const char* told;
  } bad[] = {
      {"CHARSET", "CHARSET without a value"},   {"CHARSET UTF-9", "CHARSET \"UTF-9\""},
      {"CHARSET Latin1", "CHARSET \"Latin1\""}, {"CHARSET 850", "CHARSET \"850\""},
      {"CHARSET UTF_8", "CHARSET \"UTF_8\""},
  };
  for (const Case& c : bad) {
    pc::ResetVideo();
    console::ResetConsole();
    delays.clear();
    EXPECT_EQ(ReadUntilStop({"; the caller's character set", c.line}), 0) << c.line;
    EXPECT_EQ(ScreenLines(),
              std::vector<std::string>{"ERROR: Invalid parameter: " + std::string(c.told) +
                                       " on line 2 of tavo.cfg"})
        << c.line;
  }
}

// KORVEX_CHARSET, for one run, over whatever the file says; a word that names no character
// set is told and changes nothing.
TEST_F(ConfigFile, TheEnvironmentOverridesTheCharsetForOneRun) {
  // An empty variable counts as none, so the file's UTF8 stands and nothing is told. AUTO applies
  // even though that file has no CHARSET line. Unlike a bad word in the file, latin1 does not stop
  // the program.
  struct Case {
    const char* variable;
    const char* line;
    pc::CharsetMode mode;
    bool told;
  } cases[] = {
      {"utf8", "CHARSET CP437", pc::CharsetMode::kUtf8, false},
      {"AUTO", "BBSNAME x", pc::CharsetMode::kAuto, false},
      {"cp437", "CHARSET UTF8", pc::CharsetMode::kCp437, false},
      {"", "CHARSET UTF8", pc::CharsetMode::kUtf8, false},
      {"latin1", "CHARSET UTF8", pc::CharsetMode::kUtf8, true},
  };
  for (const Case& c : cases) {
    setenv("KORVEX_CHARSET", c.variable, 1);
    pc::ResetVideo();
    console::ResetConsole();
    Read({c.line});
    // The environment belongs to the whole process, so a value left here would change what later
    // tests read. A failed assertion inside Read returns only from Read, so this line is still
    // reached.
    unsetenv("KORVEX_CHARSET");
    EXPECT_EQ(Door.CallerCharset, c.mode) << c.variable;
    EXPECT_EQ(TrimmedScreenRow(1),
              c.told ? "KORVEX_CHARSET: \"latin1\" is no character set (CP437, UTF8, AUTO)" : "")
        << c.variable;
  }
}

// What a Linux editor writes: the texts become the CP437 the door shows and sends, and are cut
// to their fields as characters, not as UTF-8 bytes.
TEST_F(ConfigFile, AUtf8FileIsReadAsTheCp437ItStandsFor) {
  // The byte-order mark is a literal of its own because the B of BBSNAME would otherwise be read
  // as one more digit of \xBF.
  Read(
      {"\xEF\xBB\xBF"
       "BBSNAME Café Ñoño BBS",
       "SYSOPFIRST Zoë", "SYSOPLAST Müller", "PAUSECODE «mehr»", "STATUS OFF"});
  EXPECT_EQ(Door.BbsName, "Caf\x82 \xA5o\xA4o BBS");
  EXPECT_EQ(Door.SysopFirstName, "Zo\x89");
  EXPECT_EQ(Door.SysopLastName, "M\x81ller");
  EXPECT_EQ(Door.PauseCode, "\xAEmehr\xAF");
  EXPECT_FALSE(Door.StatusLine) << "the keywords after the byte-order mark still count";

  // Characters the code page lacks are a '?' each.
  Read({"BBSNAME Łódź “BBS” ☃"});
  // Only the ó has a place in the code page, as 0xA2; the two other accented letters, both curly
  // quotes and the snowman become '?'. The expected text is split after \xA2 because the d that
  // follows is a hexadecimal digit.
  EXPECT_EQ(Door.BbsName,
            "?\xA2"
            "d? ?BBS? ?");

  // Eighty é are 160 bytes in UTF-8 and 80 in CP437. Cutting to 70 after the conversion keeps 70
  // letters; cutting the UTF-8 bytes first would keep only 35.
  std::string name;
  for (int i = 0; i < 80; ++i)
    name += "é";
  WriteFile("tavo.cfg", "BBSNAME " + name + "\r\n");
  ASSERT_EQ(ExitCodeOf([] { ReadConfiguration("tavo.cfg"); }), -1);
  EXPECT_EQ(Door.BbsName.str(), std::string(70, '\x82'));
}

// A file in CP437, as DOS editors and setdisc write it, is read as it always was, and so is one
// whose CP437 bytes only happen to look like UTF-8 somewhere but not everywhere.
TEST_F(ConfigFile, ACp437FileIsReadAsItIs) {
  // The bytes C3 A9 alone would be a valid UTF-8 é, but the lone 82 and the pair DB DB are not
  // valid UTF-8. The choice is made for the file as a whole, so C3 A9 stay two CP437 characters.
  Read({"BBSNAME Caf\x82 \xDB\xDB", "SYSOPFIRST \xC3\xA9"});
  EXPECT_EQ(Door.BbsName, "Caf\x82 \xDB\xDB");
  EXPECT_EQ(Door.SysopFirstName, "\xC3\xA9");
}

TEST(FatalStop, BeepsTwiceBeforeAndAfterTheMessage) {
  EXPECT_EQ(FatalStopText("Invalid parameter"), "\a\aERROR: Invalid parameter\r\n\a\a");
}

struct NameCase {
  const char* name;
  const char* suffix;
  const char* result;
};

// The directory part ends at the last backslash, slash or colon, so the dot in dir.d starts no
// extension; in a.b.c the last dot does. Stem and extension are cut to 8 and 3 characters before
// the suffix goes in: longername.config becomes longerna and .con, and with the suffix the stem is
// 9 characters long.
TEST(ConfigName, TheSuffixGoesBetweenStemAndExtension) {
  const NameCase cases[] = {
      {"tavo.cfg", "", "tavo.cfg"},
      {"tavo.cfg", "2", "tavo2.cfg"},
      {"tavo.cfg", "XY", "tavoXY.cfg"},
      {"C:\\DOORS\\TAVO.CFG", "7", "C:\\DOORS\\TAVO7.CFG"},
      {"C:TAVO.CFG", "1", "C:TAVO1.CFG"},
      {"doors/tavo.cfg", "1", "doors/tavo1.cfg"},
      {"noext", "1", "noext1"},
      {"longername.config", "1", "longerna1.con"},
      {"dir.d\\file", "1", "dir.d\\file1"},
      {"a.b.c", "1", "a.b1.c"},
  };
  for (const NameCase& c : cases)
    EXPECT_EQ(ConfigFileName(c.name, c.suffix), c.result) << c.name;
}

TEST(ConfigName, LongNamesAreCutAsTheDosFieldsAre) {
  // A directory part of 71 characters keeps 67, and so loses its backslash.
  const std::string dir(70, 'd');
  // The whole name is 70 + 9 = 79 characters, just within the limit for a name, so it is the
  // directory's own limit alone that cuts here.
  EXPECT_EQ(ConfigFileName(dir + "\\tavo.cfg", "1"), std::string(67, 'd') + "tavo1.cfg");
  // 79 characters of name at most: the extension is cut off with the rest.
  const std::string stem(80, 's');
  // The 84 characters are cut to 79, all of them 's'. With no dot left there is no extension, and
  // the stem then keeps its first 8.
  EXPECT_EQ(ConfigFileName(stem + ".cfg", ""), std::string(8, 's'));
}

}  // namespace
