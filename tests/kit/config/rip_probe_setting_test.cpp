// RIPPROBE in tavo.cfg and KORVEX_RIPPROBE for one run: which RIP probe the door makes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kit/config/config_file.h"
#include "tests/kit/config/door_fixture.h"

using namespace korvex;

namespace {

// Read leaves a real tavo.cfg in the scratch directory and runs ReadConfiguration under
// ExitCodeOf, so a program end inside the reader comes back as a number to compare instead of
// ending the test run.
class RipProbeSetting : public DoorTest {
 protected:
  // Reads tavo.cfg holding the given lines; the exit code the program ended with, -1 for none.
  int Read(std::initializer_list<std::string_view> lines) {
    WriteFile("tavo.cfg", JoinLines(lines));
    return ExitCodeOf([] { ReadConfiguration("tavo.cfg"); });
  }
};

TEST_F(RipProbeSetting, TheFileChoosesTheProbeAndFullIsTheDefault) {
  struct Case {
    std::initializer_list<std::string_view> lines;
    uint8_t probe;
  };
  const Case cases[] = {
      {{"BBSNAME x"}, kRipProbeFull},
      {{"RIPPROBE QUICK"}, kRipProbeQuick},
      {{"ripprobe quick"}, kRipProbeQuick},
      {{"RipProbe Full"}, kRipProbeFull},
      {{"RIPPROBE QUICK now"}, kRipProbeQuick},
      {{"RIPPROBE QUICK", "RIPPROBE FULL"}, kRipProbeFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.lines.begin());
    // The field holds 7 before each read, so the file without RIPPROBE passes only when reading it
    // puts kRipProbeFull there.
    Door.RipProbe = 7;
    ASSERT_EQ(Read(c.lines), -1) << TrimmedScreenRow(1);
    EXPECT_EQ(Door.RipProbe, c.probe);
  }
}

TEST_F(RipProbeSetting, ABadWordStopsAsOtherBadWordsDo) {
  for (const char* line : {"RIPPROBE", "RIPPROBE FAST", "RIPPROBE ON"}) {
    SCOPED_TRACE(line);
    // SetUp runs once per test, not per turn of the loop. Without this reset the second word would
    // find the first one's error still on the screen and its delay still in the list.
    pc::ResetVideo();
    console::ResetConsole();
    delays.clear();
    EXPECT_EQ(Read({"BBSNAME Taken", line}), 0);
    const std::vector<std::string> lines = ScreenLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("ERROR: Invalid parameter: RIPPROBE ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" on line 2 of tavo.cfg")) << lines[0];
    EXPECT_EQ(delays, std::vector<uint32_t>{2000});
  }
}

// For one run, over the file; a word that names no probe is told and changes nothing.
TEST_F(RipProbeSetting, TheEnvironmentOverridesTheFileForOneRun) {
  struct Case {
    const char* variable;
    const char* line;
    uint8_t probe;
    const char* told;
  } cases[] = {
      {"quick", "BBSNAME x", kRipProbeQuick, ""},
      {"FULL", "RIPPROBE QUICK", kRipProbeFull, ""},
      {"", "RIPPROBE QUICK", kRipProbeQuick, ""},
      {"fast", "RIPPROBE QUICK", kRipProbeQuick,
       "KORVEX_RIPPROBE: \"fast\" is no RIP probe (QUICK, FULL)"},
      {"f\x1B[2Jst", "RIPPROBE QUICK", kRipProbeQuick,
       "KORVEX_RIPPROBE: \"f?[2Jst\" is no RIP probe (QUICK, FULL)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    setenv("KORVEX_RIPPROBE", c.variable, 1);
    pc::ResetVideo();
    console::ResetConsole();
    const int code = Read({c.line});
    // Unset before the ASSERT, which leaves the test at once when it fails; the variable belongs
    // to the whole process and would reach later tests.
    unsetenv("KORVEX_RIPPROBE");
    ASSERT_EQ(code, -1);
    EXPECT_EQ(Door.RipProbe, c.probe);
    EXPECT_EQ(TrimmedScreenRow(1), c.told);
  }
}

}  // namespace
