/*
 * Checks the include-graph functions on a small tree held in memory, so no source files are read
 * from disk. Most tests take a fresh copy of that tree, add one or more includes to it, and
 * compare the exact lines that the layer check or the cycle search returns. The unmodified tree
 * must give no lines at all, otherwise the tests that break it could not tell their own finding
 * from an old one. The last test leaves the tree aside and feeds raw text to the include parser.
 */
#include "tests/layers/include_graph.h"

#include <gtest/gtest.h>

namespace {

using layers::SourceFile;

// A small tree that keeps its layers: the cases below each break it in one place.
std::vector<SourceFile> CleanTree() {
  // Every include named here is also an entry of the list. An include without an entry is skipped
  // by the checks, so a misspelt path would weaken the tests silently.
  return {
      {"pc/codec/cp437.h", {}},
      {"pc/host/log.h", {}},
      {"pc/host/log.cpp", {"pc/host/log.h", "pc/codec/cp437.h"}},
      {"pc/machine/dos.h", {}},
      {"pc/machine/dos.cpp", {"pc/machine/dos.h", "pc/host/log.h", "pc/codec/cp437.h"}},
      {"kit/state/door_state.h", {"pc/machine/dos.h"}},
      {"kit/console/console.cpp", {"pc/machine/dos.h"}},
      {"kit/console/console.h", {}},
      {"kit/core/input.h", {}},
      {"kit/core/input.cpp", {"kit/core/input.h", "kit/core/output.h", "kit/state/door_state.h"}},
      {"kit/core/output.h", {}},
      {"kit/core/output.cpp", {"kit/core/output.h", "kit/console/console.h", "pc/machine/dos.h"}},
      {"door/showdisc.cpp", {"kit/core/input.h", "pc/machine/dos.h"}},
      {"tools/setdisc.cpp", {"door/disc_file.h"}},
      {"door/disc_file.h", {"pc/machine/dos.h"}},
  };
}

// Takes the tree by value, so each call changes its own copy and calls can be chained. A path
// already present gains the extra includes after its own; a new path becomes a new entry, which
// also makes it known as an include target.
std::vector<SourceFile> With(std::vector<SourceFile> files, const SourceFile& extra) {
  for (SourceFile& f : files) {
    if (f.path == extra.path) {
      f.includes.insert(f.includes.end(), extra.includes.begin(), extra.includes.end());
      return files;
    }
  }
  files.push_back(extra);
  return files;
}

// kit/core/input reaches kit/core/output through input.cpp, but nothing leads back, so this
// one-way edge inside a folder is neither a violation nor a cycle.
TEST(IncludeGraph, AGoodTreeHasNoViolationsAndNoCycles) {
  EXPECT_TRUE(layers::LayerViolations(CleanTree(), layers::TreeLayers()).empty());
  EXPECT_TRUE(layers::ModuleCycles(CleanTree()).empty());
  EXPECT_TRUE(layers::FolderCycles(CleanTree()).empty());
}

struct ViolationCase {
  const char* what;
  SourceFile extra;
  const char* expected;
};

TEST(IncludeGraph, AnIncludeThatGoesUpOrSidewaysIsAViolation) {
  const ViolationCase cases[] = {
      {"the stand-in knows the kit",
       {"pc/machine/dos.cpp", {"kit/core/input.h"}},
       "pc/machine/dos.cpp includes kit/core/input.h: kit/core/ is not below pc/machine/"},
      {"the host knows the machine",
       {"pc/host/log.cpp", {"pc/machine/dos.h"}},
       "pc/host/log.cpp includes pc/machine/dos.h: pc/machine/ is not below pc/host/"},
      {"a codec knows the host",
       {"pc/codec/cp437.h", {"pc/host/log.h"}},
       "pc/codec/cp437.h includes pc/host/log.h: pc/host/ is not below pc/codec/"},
      {"the door state knows the core",
       {"kit/state/door_state.h", {"kit/core/output.h"}},
       "kit/state/door_state.h includes kit/core/output.h: kit/core/ is not below kit/state/"},
      {"two folders of one rank",
       {"kit/console/console.cpp", {"kit/state/door_state.h"}},
       "kit/console/console.cpp includes kit/state/door_state.h: kit/state/ is not below "
       "kit/console/"},
      {"the door knows a tool",
       {"door/showdisc.cpp", {"tools/setdisc.cpp"}},
       "door/showdisc.cpp includes tools/setdisc.cpp: tools/ is not below door/"},
      {"a folder without a place",
       {"kit/extra/thing.cpp", {"pc/machine/dos.h"}},
       "kit/extra/ has no place in the layer table (kit/extra/thing.cpp)"},
  };
  for (const ViolationCase& c : cases) {
    const std::vector<std::string> found =
        layers::LayerViolations(With(CleanTree(), c.extra), layers::TreeLayers());
    // Stops the test before found[0] is read from an empty result, and also shows that the added
    // include caused no second line.
    ASSERT_EQ(found.size(), 1u) << c.what;
    EXPECT_EQ(found[0], c.expected) << c.what;
  }
}

TEST(IncludeGraph, AnIncludeOfAFileOutsideTheTreeIsNotLookedAt) {
  // kit/core has rank 6 against 0 for pc/machine, so gone.h would be a violation if it were in the
  // tree; gtest/ has no rank at all.
  const auto files =
      With(CleanTree(), {"pc/machine/dos.cpp", {"kit/core/gone.h", "gtest/gtest.h"}});
  EXPECT_TRUE(layers::LayerViolations(files, layers::TreeLayers()).empty());
}

TEST(IncludeGraph, ModulesThatIncludeEachOtherAreACycle) {
  // The header of one and the source of the other are enough: input.cpp uses output, and
  // output.cpp uses input.
  const auto two = With(CleanTree(), {"kit/core/output.cpp", {"kit/core/input.h"}});
  EXPECT_EQ(layers::ModuleCycles(two),
            std::vector<std::string>{"kit/core/input <-> kit/core/output"});

  // In a room of the stand-in as anywhere.
  auto room = With(CleanTree(), {"pc/host/trace.h", {}});
  // trace.h was added first because an edge needs its target among the files; trace.cpp and
  // log.cpp then close the loop.
  room = With(room, {"pc/host/trace.cpp", {"pc/host/log.h"}});
  room = With(room, {"pc/host/log.cpp", {"pc/host/trace.h"}});
  EXPECT_EQ(layers::ModuleCycles(room), std::vector<std::string>{"pc/host/log <-> pc/host/trace"});

  // Around three modules, each with one include.
  auto three = With(CleanTree(), {"kit/core/chat.h", {}});
  three = With(three, {"kit/core/chat.cpp", {"kit/core/input.h"}});
  three = With(three, {"kit/core/output.cpp", {"kit/core/chat.h"}});
  // The edges run chat to input to output and back to chat, but the names are joined in sorted
  // order, not in the order of the includes.
  EXPECT_EQ(layers::ModuleCycles(three),
            std::vector<std::string>{"kit/core/chat <-> kit/core/input <-> kit/core/output"});
}

TEST(IncludeGraph, FoldersThatIncludeEachOtherAreACycle) {
  auto files = With(CleanTree(), {"kit/config/fatal_stop.h", {}});
  files = With(files, {"kit/dropfiles/drop_file.cpp", {"kit/config/fatal_stop.h"}});
  files = With(files, {"kit/dropfiles/reading_rules.h", {}});
  // Closes the folder loop through other files: drop_file leads to fatal_stop and command_line to
  // reading_rules, four modules with no way back.
  files = With(files, {"kit/config/command_line.cpp", {"kit/dropfiles/reading_rules.h"}});
  EXPECT_EQ(layers::FolderCycles(files), std::vector<std::string>{"kit/config <-> kit/dropfiles"});
  // No module cycle among them: only the folders go round.
  EXPECT_TRUE(layers::ModuleCycles(files).empty());
}

TEST(IncludeGraph, OnlyQuotedIncludesAreTheTreesOwn) {
  const std::string text =
      "#include \"kit/core/input.h\"\n"
      "#include <vector>\n"
      "  #  include \"pc/machine/dos.h\"  // indented, as inside a conditional\n"
      "// #include is mentioned in a comment\n"
      "const char* s = \"#include \\\"no\\\"\";\n";
  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ(layers::QuotedIncludes(text),
            (std::vector<std::string>{"kit/core/input.h", "pc/machine/dos.h"}));
}

}  // namespace
