// The tree's layers, read from its #include lines: which folder may include which, and the
// cycles among folders and among modules (a module is a header and its source file, named
// alike: kit/core/input.h and kit/core/input.cpp).
//
// Each folder has a rank; a file may include its own folder and folders of a lower rank only.
// Folders of the same rank (kit/console and kit/serial, say) know nothing of each other. A
// folder the table does not name is a mistake too: a new folder is given its place first.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace layers {

// One source file: its path from the tree's root ("kit/core/input.cpp") and the quoted
// #include names in it, as written ("kit/core/input.h").
struct SourceFile {
  std::string path;
  std::vector<std::string> includes;
};

// Folder ("kit/core") to rank.
using LayerTable = std::map<std::string, int>;

// The ranks of this tree: the rooms of pc/ at the bottom (codec, host, machine), then the kit's
// folders, the door, the tools.
const LayerTable& TreeLayers();

// The quoted includes of a file's text, in order; <...> includes are the system's.
std::vector<std::string> QuotedIncludes(const std::string& text);

// Reads every .h and .cpp file below the given folders of root.
std::vector<SourceFile> ReadTree(const std::filesystem::path& root,
                                 const std::vector<std::string>& folders);

// One line per include that goes to a folder of the same or a higher rank, or that comes from or
// goes to a folder the table does not name. Includes of files outside the tree's files are not
// looked at.
std::vector<std::string> LayerViolations(const std::vector<SourceFile>& files,
                                         const LayerTable& table);

// The cycles among modules, and among folders: each is the members of one strongly connected
// part of the include graph, sorted, joined with " <-> ".
std::vector<std::string> ModuleCycles(const std::vector<SourceFile>& files);
std::vector<std::string> FolderCycles(const std::vector<SourceFile>& files);

}  // namespace layers
