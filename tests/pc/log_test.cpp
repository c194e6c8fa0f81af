// The log writer: one whole line per call, in one write, however many processes append at once.
#include "pc/host/log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

// Splits at newlines. A final newline adds no empty entry and an unfinished last line is kept, so
// "a\nb\n" and "a\nb" both give two, and the size can be compared with the number of calls.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

class Log : public ::testing::Test {
 protected:
  // The log and the node number belong to the whole process, so both are put back before the next
  // test.
  void TearDown() override {
    pc::CloseLog();
    pc::SetLogNode(1);
  }
  ScratchDir dir;
};

TEST_F(Log, ThePrefixIsLocalTimeNodeAndProcess) {
  setenv("TZ", "UTC-2", 1);  // two hours east of Greenwich
  tzset();
  // 1767225600123 ms is midnight UTC on 1 January 2026 plus 123 ms, which shows as 02:00 with the
  // offset +02:00.
  EXPECT_EQ(pc::LogPrefix(1767225600123, 7, 4242),
            "2026-01-01T02:00:00.123+02:00 node 7 pid 4242 ");
  unsetenv("TZ");
  tzset();
}

TEST_F(Log, LinesWrittenBeforeTheLogOpensComeFirst) {
  pc::SetLogNode(3);
  pc::LogLine("early");
  std::string error;
  ASSERT_TRUE(pc::OpenLog(dir.File("door.log"), error)) << error;
  pc::LogLine("later\r\nwith\x1B[2J controls");
  const std::vector<std::string> lines = Lines(dir.Read("door.log"));
  ASSERT_EQ(lines.size(), 2u);
  const std::regex line(R"(\S+ node 3 pid \d+ (.*))");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, line)) << lines[0];
  EXPECT_EQ(m[1], "early");
  ASSERT_TRUE(std::regex_match(lines[1], m, line)) << lines[1];
  // Carriage return, newline and escape come out as visible \x codes, so one call stays one line
  // and cannot drive the terminal of whoever reads the log.
  EXPECT_EQ(m[1], "later\\x0D\\x0Awith\\x1B[2J controls");
}

// A terminal that tails the log sees text only: UTF-8 passes, but no C1 control in either form
// (a raw 9Bh is a CSI to some terminals, C2h 9Bh to others) and no byte that is not UTF-8.
TEST_F(Log, EveryByteThatIsNotPrintableUtf8IsWrittenAsItsCode) {
  struct Case {
    std::string text;
    std::string logged;
  };
  std::string error;
  ASSERT_TRUE(pc::OpenLog(dir.File("door.log"), error)) << error;
  const std::vector<Case> cases = {
      {"caf\xC3\xA9 \xE2\x96\x88", "caf\xC3\xA9 \xE2\x96\x88"},
      {"raw \x9B"
       "31m \x80\x9F",
       "raw \\x9B31m \\x80\\x9F"},
      {"utf8 c1 \xC2\x9B"
       "2J",
       "utf8 c1 \\xC2\\x9B2J"},
      {"overlong \xE0\x82\x9B surrogate \xED\xA0\x80",
       "overlong \\xE0\\x82\\x9B surrogate \\xED\\xA0\\x80"},
      {"cut \xE2\x96", "cut \\xE2\\x96"},
      {"\x1B[2J\x7F", "\\x1B[2J\\x7F"},
  };
  for (const Case& c : cases)
    pc::LogLine(c.text);
  const std::vector<std::string> lines = Lines(dir.Read("door.log"));
  ASSERT_EQ(lines.size(), cases.size());
  const std::regex line(R"(\S+ node \d+ pid \d+ (.*))");
  for (size_t i = 0; i < cases.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, line)) << lines[i];
    EXPECT_EQ(m[1], cases[i].logged) << i;
  }
}

TEST_F(Log, ALogThatCannotBeOpenedSaysWhy) {
  std::string error;
  EXPECT_FALSE(pc::OpenLog(dir.File("missing/door.log"), error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(pc::LogOpen());
  pc::LogLine("goes nowhere");  // and does no harm
}

TEST_F(Log, ManyWritersAtOnceLeaveWholeLinesOnly) {
  const std::string path = dir.File("shared.log");
  constexpr int kWriters = 4;
  constexpr int kLinesEach = 500;
  const std::string body(600, 'x');
  for (int w = 0; w < kWriters; ++w) {
    // Each child opens the file itself, so the writers share no descriptor. _exit skips the exit
    // handlers and the unflushed output inherited from the test process.
    if (fork() == 0) {
      std::string error;
      if (!pc::OpenLog(path, error)) _exit(1);
      pc::SetLogNode(w + 1);
      for (int i = 0; i < kLinesEach; ++i)
        pc::LogLine("line " + std::to_string(i) + " " + body);
      _exit(0);
    }
  }
  for (int w = 0; w < kWriters; ++w) {
    int status = 0;
    wait(&status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::vector<std::string> lines = Lines(dir.Read("shared.log"));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kWriters * kLinesEach));
  // The body must be exactly 600 characters to the end of the line, so a line cut short or mixed
  // with another writer's fails the match.
  const std::regex whole(R"(\S+ node [1-4] pid \d+ line \d+ x{600})");
  for (const std::string& l : lines)
    ASSERT_TRUE(std::regex_match(l, whole)) << l.substr(0, 120);
}

// A disk that fills in the middle of a line takes only its first part: that part is ended as a
// line at once, so the next line of anyone, once there is room again, starts a line of its own.
TEST_F(Log, ALineCutShortByAFullDiskStillEndsTheLine) {
  const std::string path = dir.File("full.log");
  if (fork() == 0) {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    std::string error;
    if (!pc::OpenLog(path, error)) _exit(1);
    pc::LogLine("before");
    struct stat st {};
    rlimit limit{};
    if (stat(path.c_str(), &st) != 0 || getrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    const rlimit room{static_cast<rlim_t>(st.st_size) + 40, limit.rlim_max};
    if (setrlimit(RLIMIT_FSIZE, &room) != 0) _exit(3);  // the disk is all but full
    pc::LogLine("cut " + std::string(200, 'x'));
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(4);  // room again
    pc::CloseLog();
    if (!pc::OpenLog(path, error)) _exit(5);
    pc::LogLine("after");
    _exit(0);
  }
  int status = 0;
  wait(&status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string text = dir.Read("full.log");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 3u) << text;
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\S+ node 1 pid \d+ before)"))) << lines[0];
  EXPECT_EQ(lines[1].size(), 39u) << lines[1];  // the 40 bytes that fitted, the last a line end
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(\S+ node 1 pid \d+ after)"))) << lines[2];
}

// logrotate moves the log away while doors run (and makes a new one, or leaves that to them), or
// the sysop removes it: the lines written after that go to the file the log's name names now.
TEST_F(Log, LinesAfterTheLogIsMovedAwayGoToTheFileOfItsName) {
  struct Case {
    const char* what;
    bool moved;    // renamed to door.log.1, else removed
    bool newMade;  // an empty door.log made in its place
  };
  for (const Case& c : {Case{"rename, create", true, true}, Case{"rename, nocreate", true, false},
                        Case{"removed", false, false}}) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("door.log");
    std::string error;
    ASSERT_TRUE(pc::OpenLog(path, error)) << error;
    pc::LogLine("before");
    if (c.moved)
      ASSERT_EQ(rename(path.c_str(), (path + ".1").c_str()), 0);
    else
      ASSERT_EQ(unlink(path.c_str()), 0);
    if (c.newMade) dir.Write("door.log", "");
    usleep(1100 * 1000);  // the log looks at its name at most once a second
    pc::LogLine("after");
    pc::CloseLog();
    const std::vector<std::string> lines = Lines(dir.Read("door.log"));
    ASSERT_EQ(lines.size(), 1u) << dir.Read("door.log");
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\S+ node 1 pid \d+ after)"))) << lines[0];
    if (c.moved) {
      const std::vector<std::string> old = Lines(dir.Read("door.log.1"));
      ASSERT_EQ(old.size(), 1u);
      EXPECT_NE(old[0].find(" before"), std::string::npos) << old[0];
    }
    unlink(path.c_str());
    unlink((path + ".1").c_str());
  }
}

// A line is cut at 4095 bytes (and its line end): between two characters or two codes, never in
// the middle of one.
TEST_F(Log, AnOverlongLineIsCutBetweenCharacters) {
  for (const std::string& unit : {std::string("\xE2\x82\xAC"), std::string("\x1B"),
                                  std::string("\xF0\x9F\x98\x80"), std::string("x")}) {
    std::string text;
    while (text.size() < 9000)
      text += unit;
    const std::string line = pc::LogLineText(text);
    SCOPED_TRACE(line.substr(line.size() - 12));
    ASSERT_LE(line.size(), 4096u);
    EXPECT_GE(line.size(), 4096u - 4);
    EXPECT_EQ(line.back(), '\n');
    const std::string shown = unit == "\x1B" ? "\\x1B" : unit;
    const std::string body = line.substr(line.find(" pid "));
    const size_t first = body.find(shown);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ((body.size() - 1 - first) % shown.size(), 0u) << "a character cut at the end";
  }
}

}  // namespace
