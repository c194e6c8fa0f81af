/*
 * Checks the table of drop-file formats against its lookups and against the readers it points to.
 * The first tests need no door state: they walk the rows and look each one up again by code and by
 * word. The later ones use the drop-file fixture, because they run the readers on real files or
 * ask DropFileOfBoard, which works from the board type, node and path in Door. Together they tie a
 * row's file name to what its reader opens and to what the log says.
 */
#include "kit/dropfiles/formats.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/kit/dropfiles/drop_fixture.h"

using namespace korvex;

namespace {

TEST(DropFormats, EachCodeAndEachWordHasOneRowAndEveryRowAReader) {
  std::set<uint8_t> codes;
  std::set<std::string_view> words;
  // Starting at 0 with a strict comparison also rules out a row with code 0, which the lookups
  // treat as no board.
  int last = 0;
  for (const DropFormat& f : DropFormats()) {
    EXPECT_GT(f.code, last) << "rows in the order of their codes";
    last = f.code;
    EXPECT_TRUE(codes.insert(f.code).second) << int(f.code);
    EXPECT_FALSE(f.words[0].empty()) << int(f.code);
    for (std::string_view w : f.words) {
      // A row with fewer words than slots leaves the rest empty; counted, they would look like
      // duplicates.
      if (w.empty()) continue;
      EXPECT_TRUE(words.insert(w).second) << w;
    }
    EXPECT_NE(f.read, nullptr) << int(f.code);
  }
  EXPECT_EQ(codes.size(), 14u);
}

TEST(DropFormats, EveryWordFindsItsRowAndEveryCodeIsNamedByItsFirstWord) {
  for (const DropFormat& f : DropFormats()) {
    // Compares addresses, so the lookup must return the table's own row and not a copy.
    EXPECT_EQ(FormatOfCode(f.code), &f);
    EXPECT_EQ(BoardTypeName(f.code), f.words[0]);
    for (std::string_view w : f.words) {
      if (w.empty()) continue;
      EXPECT_EQ(FormatOfWord(w), &f) << w;
    }
  }
  // The word WC30 is an older name of DOORSYS, which is what the log says.
  EXPECT_EQ(BoardTypeName(kBbsDoorSys), "DOORSYS");
  EXPECT_EQ(FormatOfWord("WC30"), FormatOfCode(kBbsDoorSys));
  for (uint8_t code : {0, 2, 16, 255}) {
    EXPECT_EQ(FormatOfCode(code), nullptr) << int(code);
    EXPECT_EQ(BoardTypeName(code), "NONE") << int(code);
  }
  // Words are matched exactly, with case and blanks. "NONE" is what an unknown code is called, but
  // it is not a word that finds a row.
  for (std::string_view word : {"", "NONE", "door32", "DOOR", "DOOR32 "})
    EXPECT_EQ(FormatOfWord(word), nullptr) << '"' << word << '"';
}

TEST(DropFormats, TheNodeNumberStandsForTheMark) {
  // A format without the mark has the same file name on any node, and kBbsLocal, which reads no
  // file, gives an empty name.
  const DropFormat& dorinfo = *FormatOfCode(kBbsRbbs);
  EXPECT_EQ(FormatFileOnNode(dorinfo, 1), "DORINFO1.DEF");
  EXPECT_EQ(FormatFileOnNode(dorinfo, 12), "DORINFO12.DEF");
  EXPECT_EQ(FormatFileOnNode(dorinfo, 255), "DORINFO255.DEF");
  EXPECT_EQ(FormatFileOnNode(*FormatOfCode(kBbsDoor32), 7), "DOOR32.SYS");
  EXPECT_EQ(FormatFileOnNode(*FormatOfCode(kBbsLocal), 3), "");
}

class DropFormatFiles : public DropFileTest {};

// The row's file is the one its reader opens: with that file, and no other, in the directory,
// every reader reads it and returns instead of stopping with its missing-file message.
TEST_F(DropFormatFiles, EveryReaderReadsTheFileItsRowNames) {
  // A "1" can be read as a number or as text, and 60 lines are more than the 52 of the DOOR.SYS
  // sample.
  std::string lines;
  for (int i = 0; i < 60; ++i)
    lines += "1\r\n";
  for (const DropFormat& f : DropFormats()) {
    if (f.file.empty()) continue;
    // Node 12 shows that row and reader put the same number into the name.
    for (uint8_t node : {1, 12}) {
      const std::string name = FormatFileOnNode(f, node);
      Door.NodeNumber = node;
      EXPECT_TRUE(ReadFileAs(name, lines, f.code))
          << f.words[0] << " on node " << int(node) << " did not read " << name << ": "
          << TrimmedScreenRow(2);
      // Otherwise a later reader could find this file and pass without its own.
      std::filesystem::remove(name);
    }
  }
}

TEST_F(DropFormatFiles, TheLogNamesTheRowsFileOnTheNodeAsItIsFound) {
  // A file that exists is named as it is spelled on disk, here in small letters. One that does not
  // exist, such as DORINFO3.DEF, keeps the spelling of its row, after the path with its drive
  // letter dropped and its backslashes turned into slashes.
  WriteFile("dorinfo12.def", "");
  WriteFile("PCBOARD.SYS", "");
  const struct {
    uint8_t code;
    uint8_t node;
    const char* path;
    std::string expected;
  } cases[] = {
      {kBbsRbbs, 12, "", "dorinfo12.def"},
      {kBbsQuick, 3, "", "DORINFO3.DEF"},
      {kBbsPcb14, 1, "", "PCBOARD.SYS"},
      {kBbsDoor32, 1, "", "DOOR32.SYS"},
      {kBbsDoor32, 1, "C:\\BBS\\NODE1\\", "/BBS/NODE1/DOOR32.SYS"},
      {kBbsLocal, 1, "C:\\BBS\\", "none"},
      {2, 1, "", "none"},
      {16, 1, "", "none"},
  };
  for (const auto& c : cases) {
    Door.BbsType = c.code;
    Door.NodeNumber = c.node;
    Door.DropFilePath = c.path;
    EXPECT_EQ(DropFileOfBoard(), c.expected) << int(c.code) << " node " << int(c.node);
  }
}

}  // namespace
