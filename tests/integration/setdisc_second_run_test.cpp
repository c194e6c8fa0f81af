// Two sysops at once: a second setdisc while the first waits at its prompt says that another
// setdisc is running, with the exit status of a file it may not write (5), and leaves the title
// to the first, whether the file is replaced or written in place (hard links).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace {

// True once /proc/locks lists a lock on the file (the first run holds it while it waits).
bool Locked(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  std::ifstream locks("/proc/locks");
  std::stringstream all;
  all << locks.rdbuf();
  return all.str().find(":" + std::to_string(st.st_ino) + " ") != std::string::npos;
}

bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(SetdiscSecondRun, SaysAnotherSetdiscIsRunningAndLeavesTheTitleToTheFirst) {
  for (const bool hardLinks : {false, true}) {
    SCOPED_TRACE(hardLinks ? "written in place" : "replaced");
    ScratchDir dir, io;
    dir.Write("tavo.bbs", "Encarta 97\r\n");
    if (hardLinks) {
      ASSERT_EQ(link(dir.File("tavo.bbs").c_str(), dir.File("node2.bbs").c_str()), 0);
    }
    // The first run's keyboard: a FIFO we hold open, so it waits at its prompt.
    ASSERT_EQ(mkfifo(io.File("keys").c_str(), 0600), 0);
    const int keys = open(io.File("keys").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(keys, 0);
    ChildOptions first;
    first.program = "setdisc";
    first.cwd = dir.Path();
    first.env = {"KORVEX_CONSOLE=none"};
    first.stdinPath = io.File("keys");
    ChildProcess waiting(first);
    const std::string held = hardLinks ? dir.File("tavo.bbs") : dir.File("tavo.bbs.setdisc-new");
    ASSERT_TRUE(WaitUntil([&] { return Locked(held); })) << "the first run never got ready";

    io.Write("second", "Another title\r");
    ChildOptions second = first;
    second.stdinPath = io.File("second");
    second.stderrPath = io.File("errors");
    ChildProcess refused(second);
    ASSERT_TRUE(refused.Wait(10000));
    EXPECT_EQ(refused.ExitCode(), 5);
    const std::string errors = io.Read("errors");
    EXPECT_NE(errors.find("Another setdisc is running"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Runtime error"), std::string::npos) << errors;
    EXPECT_EQ(dir.Read("tavo.bbs"), "Encarta 97\r\n");

    ASSERT_EQ(write(keys, "The first title\r", 16), 16);
    ASSERT_TRUE(waiting.Wait(10000));
    EXPECT_EQ(waiting.ExitCode(), 0);
    EXPECT_EQ(dir.Read("tavo.bbs"), "The first title\r\n");
    if (hardLinks) {
      EXPECT_EQ(dir.Read("node2.bbs"), "The first title\r\n");
    }
    close(keys);
  }
}

}  // namespace
