// Keys from standard input when it is a pipe or a file, and handing it over to a line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

const std::string kKeyProbe = KORVEX_BIN_DIR "/key_probe";

// Runs the key probe with `input` piped to it and no terminal at all; what it read.
std::string ProbeWithInput(const ScratchDir& dir, const std::string& input, int* status = nullptr) {
  dir.Write("input", input);
  const std::string cmd =
      kKeyProbe + " " + dir.File("keys") + " < " + dir.File("input") + " > /dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return dir.Read("keys");
}

TEST(StandardInputKeys, KeysUntilTheEndThenEnter) {
  ScratchDir dir;
  int status = -1;
  EXPECT_EQ(ProbeWithInput(dir, "ab\r\ncd\n\x1b\x1bOP\xc3\xa9", &status),
            "61\n62\n0D\n63\n64\n0D\n1B\n00 3B\n82\n0D\n");
  EXPECT_EQ(status, 0);
}

TEST(StandardInputKeys, EmptyInputIsEnterAtOnce) {
  ScratchDir dir;
  EXPECT_EQ(ProbeWithInput(dir, ""), "0D\n");
}

TEST(StandardInputKeys, CtrlCFromAPipeIsAKey) {
  // Only the terminal's Ctrl-C is a break; in a file it is a byte like any other.
  ScratchDir dir;
  int status = -1;
  EXPECT_EQ(ProbeWithInput(dir,
                           "a\x03"
                           "b",
                           &status),
            "61\n03\n62\n0D\n");
  EXPECT_EQ(status, 0);
}

TEST(StandardInputKeys, ReleasedInputIsNotReadAhead) {
  // What follows the key that handed standard input over belongs to the line, byte for byte.
  ScratchDir dir;
  EXPECT_EQ(ProbeWithInput(dir, "xr\x1b[A caller's bytes\r\n"),
            "78\n72\nreleased\n0D\nrest: \x1b[A caller's bytes\r\n\n");
}

}  // namespace
