// A door nobody looks at (no terminal of the sysop's, no watcher) does not redraw its status row
// each second; the snapshot written at its end still shows the time left as of the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/integration/door_run.h"

namespace {

const std::string kScreenEnd = "\x1B[21;33f";

// "59:57" as seconds; -1 for anything else.
int SecondsShown(const std::string& field) {
  const size_t colon = field.find(':');
  if (colon == std::string::npos || colon == 0) return -1;
  try {
    return std::stoi(field.substr(0, colon)) * 60 + std::stoi(field.substr(colon + 1, 2));
  } catch (const std::exception&) {
    return -1;
  }
}

TEST(UnseenStatus, TheSnapshotAtTheEndShowsTheTimeLeftAsOfTheEnd) {
  DoorRun door;
  WriteDoorSysNode(door.node);  // 60 minutes
  const auto started = std::chrono::steady_clock::now();
  door.Start();
  door.AnswerRipWith("xRIPxxxxxxxxxx");
  ASSERT_TRUE(door.WaitForCaller(kScreenEnd)) << door.Received();
  // Long enough that the row drawn when the wait began is two seconds old or more.
  usleep(2500 * 1000);
  door.CallerTypes("x");
  ASSERT_EQ(door.WaitForExit(), 0);
  const double ran =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::string row = door.ScreenRows().at(24);
  const int left = SecondsShown(row.substr(73));
  ASSERT_GE(left, 0) << row;
  EXPECT_LE(left, 3600 - 2) << row;
  EXPECT_GE(left, 3600 - static_cast<int>(ran) - 1) << row << " after " << ran << " s";
}

}  // namespace
