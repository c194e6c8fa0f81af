// The tree itself: every include goes down a layer or stays in its folder, and no folder and no
// module goes round in a cycle: the stand-in's, the kit's and the programs'.
#include <gtest/gtest.h>

#include "tests/layers/include_graph.h"

namespace {

const std::vector<std::string> kFolders = {"pc", "kit", "door", "tools"};

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines)
    out += "  " + l + "\n";
  return out;
}

class TreeLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    files_ = layers::ReadTree(KORVEX_SOURCE_DIR, kFolders);
    // A tree read wrong (a moved root) would pass every check below with nothing in it.
    ASSERT_GT(files_.size(), 100u);
  }
  std::vector<layers::SourceFile> files_;
};

TEST_F(TreeLayers, EveryIncludeGoesDown) {
  const auto found = layers::LayerViolations(files_, layers::TreeLayers());
  EXPECT_TRUE(found.empty()) << Lines(found);
}

TEST_F(TreeLayers, NoModulesIncludeEachOther) {
  const auto found = layers::ModuleCycles(files_);
  EXPECT_TRUE(found.empty()) << Lines(found);
}

TEST_F(TreeLayers, NoFoldersIncludeEachOther) {
  const auto found = layers::FolderCycles(files_);
  EXPECT_TRUE(found.empty()) << Lines(found);
}

// The door and the tools see the kit through its one header and nothing else of it.
TEST_F(TreeLayers, ProgramsIncludeOnlyTheKitHeader) {
  std::vector<std::string> found;
  size_t programFiles = 0;
  for (const layers::SourceFile& f : files_) {
    if (f.path.rfind("door/", 0) != 0 && f.path.rfind("tools/", 0) != 0) continue;
    ++programFiles;
    for (const std::string& included : f.includes)
      if (included.rfind("kit/", 0) == 0 && included != "kit/korvex.h")
        found.push_back(f.path + " includes " + included);
  }
  EXPECT_GT(programFiles, 10u);
  EXPECT_TRUE(found.empty()) << Lines(found);
}

}  // namespace
