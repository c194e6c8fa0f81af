// A temporary directory for one test, removed with everything in it when the test is done.
//
//   ScratchDir dir;
//   dir.Write("tavo.bbs", "Encarta 97\r\n");
//   ... run a program with dir.Path() as its working directory ...
//   EXPECT_EQ(dir.Read("tavo.bbs"), "-NONE-");
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/korvex-scratch-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    // A test may have made files or the directory read-only; make them removable again.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

  void Write(std::string_view name, std::string_view bytes) const {
    std::ofstream f(File(name), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // The file's bytes; an empty text when it cannot be read.
  std::string Read(std::string_view name) const {
    std::ifstream f(File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  bool Exists(std::string_view name) const { return std::filesystem::exists(File(name)); }
  void SetMode(std::string_view name, mode_t mode) const { chmod(File(name).c_str(), mode); }
  // The names in the directory, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& e : std::filesystem::directory_iterator(path_, ignored))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};
