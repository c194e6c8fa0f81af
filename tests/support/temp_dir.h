// A scratch directory that is also the current directory while the object lives, for tests that
// run the kit or a tool in-process (they open their files by bare name).
#pragma once

#include <string>

#include "tests/support/scratch_dir.h"

class TempDir : public ScratchDir {
 public:
  TempDir();
  ~TempDir();

  const std::string& path() const { return Path(); }

 private:
  std::string previous_;
};
