// korvex-watch run once for a test, as a sysop runs it from a shell: its output in files of the
// scratch directory, its exit code, as another user when asked.
#pragma once

#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

inline const std::string kWatch = KORVEX_BIN_DIR "/korvex-watch";

struct WatchRan {
  int code = -1;  // -1: it did not end within 20 s
  std::string out, err;
};

// korvex-watch with these arguments, as `uid` when it is not -1.
WatchRan RunWatch(const ScratchDir& where, std::vector<std::string> args, int uid = -1);

// The list with each LEFT and RUNNING time blanked: two lists taken a moment apart may be a
// second apart there.
std::string WithoutTimes(const std::string& list);
