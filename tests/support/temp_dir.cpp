/*
 * Enters the scratch directory on construction and goes back before the base class deletes it.
 */
#include "tests/support/temp_dir.h"

#include <filesystem>

TempDir::TempDir() : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(Path());
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}
