// showdisc against callers who misbehave, through each backend: one who floods the line while
// the door waits at the disc screen, one whose side stops reading, one who hangs up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "pc/host/clock.h"
#include "tests/integration/door_run.h"

namespace {

const std::string E = "\x1B";
const std::string kNotRip = "xRIPxxxxxxxxxx";
const std::string kScreenEnd = E + "[21;33f";
const std::string kF10 = E + "[21~";
const std::string kCarrierDropped = "Carrier Dropped, returning to BBS.";

// The most memory the process has had resident so far, in kB (0 when it cannot be read).
long PeakResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The backend is the configuration's choice: nothing for the internal driver, or FOSSIL.
class HostileCaller : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::vector<std::string> config = {"BBSTYPE DOORSYS"};
    if (*GetParam() != '\0') config.push_back(GetParam());
    door.node.Write("tavo.cfg", ConfigText(config));
    door.node.Write("tavo.bbs", "Encarta 97\r\n");
    door.node.Write("DOOR.SYS", DoorSysText(2, "John Smith", 60, "GR"));
  }
  // Starts the door and lets it reach its wait for a key.
  void StartToScreen() {
    door.Start();
    door.AnswerRipWith(kNotRip);
    ASSERT_TRUE(door.WaitForCaller(kScreenEnd));
  }
  // True when a row of the local screen at the end starts with `text`.
  bool ScreenSays(const std::string& text) const {
    for (const std::string& row : door.ScreenRows())
      if (row.rfind(text, 0) == 0) return true;
    return false;
  }
  DoorRun door;
};

std::string BackendName(const ::testing::TestParamInfo<const char*>& info) {
  return *info.param == '\0' ? "Internal" : info.param;
}

TEST_P(HostileCaller, AFloodOfNoKeysLeavesTheDoorWaitingWithItsMemoryBounded) {
  if (kSanitized) {
    // The sanitizer keeps freed memory out of use for a while, which would look like growth.
    const char* options = std::getenv("ASAN_OPTIONS");
    door.env.push_back(std::string("ASAN_OPTIONS=") + (options ? options : "") +
                       ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
  }
  StartToScreen();
  const long atScreen = PeakResidentKb(door.Pid());
  ASSERT_GT(atScreen, 0);
  // NUL is no key: the door reads every one of them and goes on waiting.
  const std::string flood(1 << 20, '\0');
  EXPECT_EQ(door.CallerFloods(flood, 60000), flood.size());
  const long afterFlood = PeakResidentKb(door.Pid());
  // A key after the flood reaches the door only once it has read everything before it.
  door.CallerTypes("x");
  EXPECT_EQ(door.WaitForExit(20000), 0);
  EXPECT_FALSE(ScreenSays(kCarrierDropped)) << "it ended on the key";
  std::cout << "peak resident: " << atScreen << " kB at the screen, " << afterFlood
            << " kB after 1 MB of input\n";
  EXPECT_LT(afterFlood - atScreen, 256) << "the input is not piling up in the door";
  if (!kSanitized) {
    EXPECT_LT(afterFlood, 16 * 1024);
  }
}

TEST_P(HostileCaller, TheSysopsKeyEndsTheDoorInTheMiddleOfAFlood) {
  StartToScreen();
  const std::string flood(1 << 20, '\0');
  EXPECT_EQ(door.CallerFloods(flood.substr(0, flood.size() / 4), 60000), flood.size() / 4);
  door.SysopTypes(kF10);
  // The flood goes on until the door has gone.
  EXPECT_LT(door.CallerFloods(flood, 20000), flood.size());
  EXPECT_EQ(door.WaitForExit(20000), 0);
  EXPECT_NE(door.Received().find("The SYSOP has terminated the game"), std::string::npos);
}

TEST_P(HostileCaller, APeerThatStopsReadingDoesNotHangTheDoor) {
  door.callerBufferBytes = 1024;
  door.callerReads = false;
  const uint64_t start = pc::MonotonicMs();
  door.Start();
  // A generous hang detector; the time it took is in the test's output.
  EXPECT_EQ(door.WaitForExit(20000), 0);
  const uint64_t took = pc::MonotonicMs() - start;
  std::cout << "the door ended " << took << " ms after it started, on a line nobody reads"
            << (ScreenSays(kCarrierDropped) ? ", as on a lost carrier\n" : "\n");
  RecordProperty("milliseconds", static_cast<int>(took));
}

TEST_P(HostileCaller, HangingUpEndsTheDoorWithTheCarrierMessage) {
  StartToScreen();
  door.HangUp();
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_TRUE(ScreenSays(kCarrierDropped));
}

INSTANTIATE_TEST_SUITE_P(EveryBackend, HostileCaller, ::testing::Values("", "FOSSIL"), BackendName);

}  // namespace
