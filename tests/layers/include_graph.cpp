#include "tests/layers/include_graph.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace layers {

namespace {

// A path without a slash gives an empty folder name: "kit/core/input.cpp" gives "kit/core",
// "main.cpp" gives "".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// "kit/core/input.cpp" and "kit/core/input.h" are the module "kit/core/input".
std::string ModuleOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the sum is the start of the file
  // name either way. A dot before that start belongs to a folder: in "a.b/c" the dot is at 1 and
  // the name starts at 4, so the path stays whole.
  return dot == std::string::npos || dot < path.rfind('/') + 1 ? path : path.substr(0, dot);
}

using Graph = std::map<std::string, std::set<std::string>>;

// The include edges between the tree's own files, mapped through `key` (module or folder);
// includes within one key are no edges.
Graph BuildGraph(const std::vector<SourceFile>& files,
                 const std::function<std::string(const std::string&)>& key) {
  std::set<std::string> known;
  for (const SourceFile& f : files)
    known.insert(f.path);
  Graph graph;
  for (const SourceFile& f : files) {
    const std::string from = key(f.path);
    // Gives a file without edges its node too. Cycles looks up each edge's target with at(), which
    // throws on a missing key; a target is the key of a listed file, so this line guarantees it is
    // there.
    graph[from];
    for (const std::string& included : f.includes) {
      if (!known.count(included)) continue;
      const std::string to = key(included);
      if (to != from) graph[from].insert(to);
    }
  }
  return graph;
}

// Tarjan's strongly connected components; those with more than one member are the cycles.
std::vector<std::string> Cycles(const Graph& graph) {
  // index is the order in which nodes were first visited; low is the smallest index a node is
  // found to lead back to.
  std::map<std::string, int> index, low;
  std::vector<std::string> stack;
  std::set<std::string> onStack;
  std::vector<std::string> cycles;
  int next = 0;
  std::function<void(const std::string&)> visit = [&](const std::string& v) {
    index[v] = low[v] = next++;
    stack.push_back(v);
    onStack.insert(v);
    for (const std::string& w : graph.at(v)) {
      if (!index.count(w)) {
        visit(w);
        low[v] = std::min(low[v], low[w]);
      } else if (onStack.count(w)) {
        // A node still on the stack belongs to a component that is not closed yet, so v can reach
        // back to it. A visited node off the stack is in a closed component and must not lower
        // low[v].
        low[v] = std::min(low[v], index[w]);
      }
    }
    // Only the first visited node of a component keeps low equal to index; the others wait on the
    // stack for it. With a -> b -> a, a has index 0 and b index 1; b's low drops to 0, so b
    // returns here and a then pops both.
    if (low[v] != index[v]) return;
    std::vector<std::string> part;
    std::string w;
    do {
      w = stack.back();
      stack.pop_back();
      onStack.erase(w);
      part.push_back(w);
    } while (w != v);
    // A lone node is no cycle, since BuildGraph leaves out edges from a key to itself.
    if (part.size() < 2) return;
    std::sort(part.begin(), part.end());
    std::string joined;
    for (const std::string& m : part)
      joined += (joined.empty() ? "" : " <-> ") + m;
    cycles.push_back(joined);
  };
  for (const auto& [v, edges] : graph)
    if (!index.count(v)) visit(v);
  std::sort(cycles.begin(), cycles.end());
  return cycles;
}

}  // namespace

const LayerTable& TreeLayers() {
  static const LayerTable table = {
      // The stand-in for the PC, in three rooms: the pure codecs (bytes in, bytes out), the
      // host's side (the Linux terminals, lines, clocks, signals, files and log), and the
      // modelled machine over both.
      {"pc/codec", -2},
      {"pc/host", -1},
      {"pc/machine", 0},
      // The door state and the kit's own drivers and console know nothing of each other.
      {"kit/state", 1},
      {"kit/console", 1},
      {"kit/serial", 1},
      // The door's log, over the door state.
      {"kit/log", 2},
      // The reading rules and the fatal stop the configuration and the drop files share.
      {"kit/reading", 3},
      // The drop files, and over them the configuration, which takes its BBSTYPE words from
      // the drop-file formats' table.
      {"kit/dropfiles", 4},
      {"kit/config", 5},
      // Output, input, status line, chat, environment, start-up and exit.
      {"kit/core", 6},
      // The one header a door includes, over the whole kit.
      {"kit", 7},
      {"door", 8},
      {"tools", 9},
  };
  return table;
}

std::vector<std::string> QuotedIncludes(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') continue;
    // Steps over blanks after the '#', so "#  include" is read like "#include".
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) continue;
    const size_t open = line.find('"', at + 7);
    if (open == std::string::npos) continue;
    const size_t close = line.find('"', open + 1);
    if (close == std::string::npos) continue;
    out.push_back(line.substr(open + 1, close - open - 1));
  }
  return out;
}

std::vector<SourceFile> ReadTree(const std::filesystem::path& root,
                                 const std::vector<std::string>& folders) {
  std::vector<SourceFile> files;
  for (const std::string& folder : folders) {
    // This form of the iterator throws if the folder does not exist, so a missing folder is not
    // passed over silently.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      // generic_string writes forward slashes on every platform, which the comparison with include
      // names and the search for '/' rely on.
      files.push_back(SourceFile{std::filesystem::relative(entry.path(), root).generic_string(),
                                 QuotedIncludes(text.str())});
    }
  }
  // Directory iteration has no fixed order; sorting keeps the order of the reported lines the same
  // from run to run.
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
  return files;
}

std::vector<std::string> LayerViolations(const std::vector<SourceFile>& files,
                                         const LayerTable& table) {
  std::set<std::string> known;
  for (const SourceFile& f : files)
    known.insert(f.path);
  std::vector<std::string> out;
  // Folders already reported as missing from the table. Source and target folders share the set,
  // so each is named once however many files touch it.
  std::set<std::string> unplaced;
  for (const SourceFile& f : files) {
    const std::string from = FolderOf(f.path);
    const auto fromRank = table.find(from);
    if (fromRank == table.end()) {
      if (unplaced.insert(from).second)
        out.push_back(from + "/ has no place in the layer table (" + f.path + ")");
      // Without a rank there is nothing to compare, so the file's own includes are not checked.
      continue;
    }
    for (const std::string& included : f.includes) {
      if (!known.count(included)) continue;
      const std::string to = FolderOf(included);
      if (to == from) continue;
      const auto toRank = table.find(to);
      if (toRank == table.end()) {
        if (unplaced.insert(to).second)
          out.push_back(to + "/ has no place in the layer table (" + included + ")");
      } else if (toRank->second >= fromRank->second) {
        out.push_back(f.path + " includes " + included + ": " + to + "/ is not below " + from +
                      "/");
      }
    }
  }
  return out;
}

std::vector<std::string> ModuleCycles(const std::vector<SourceFile>& files) {
  return Cycles(BuildGraph(files, ModuleOf));
}

std::vector<std::string> FolderCycles(const std::vector<SourceFile>& files) {
  return Cycles(BuildGraph(files, FolderOf));
}

}  // namespace layers
