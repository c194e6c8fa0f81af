// What the configuration and drop-file tests share: a door state at program start, a clean
// local screen and keyboard, no command line, Delay only noted, and a scratch directory that is
// the current directory while the test runs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "kit/console/console.h"
#include "kit/state/door_state.h"
#include "pc/host/keyboard.h"
#include "pc/machine/dos.h"
#include "pc/machine/video.h"
#include "tests/support/halt_trap.h"
#include "tests/support/temp_dir.h"

// Writes bytes to a file (relative names land in the current directory).
inline void WriteFile(const std::string& name, std::string_view bytes) {
  std::filesystem::path p(name);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFixture(const std::string& relative) {
  std::ifstream in(std::string(KORVEX_SOURCE_DIR) + "/tests/fixtures/dropfiles/" + relative,
                   std::ios::binary);
  EXPECT_TRUE(in.good()) << relative;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines joined, each ended by `end` ("\r\n", "\n" or "\r").
inline std::string JoinLines(std::initializer_list<std::string_view> lines,
                             std::string_view end = "\r\n") {
  std::string out;
  for (std::string_view l : lines) {
    out += l;
    out += end;
  }
  return out;
}

// The same text with every CR LF turned into LF alone.
inline std::string WithLfOnly(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

// Row `row` (1-based) of the local screen, trailing blanks removed.
inline std::string TrimmedScreenRow(int row) {
  std::string s;
  for (int x = 0; x < pc::kScreenColumns; ++x)
    s += static_cast<char>(pc::Video().frame.cells[row - 1][x].ch);
  while (!s.empty() && s.back() == ' ')
    s.pop_back();
  return s;
}

// Every non-empty row of the local screen, top to bottom.
inline std::vector<std::string> ScreenLines() {
  std::vector<std::string> lines;
  for (int r = 1; r <= pc::kScreenRows; ++r)
    if (!TrimmedScreenRow(r).empty()) lines.push_back(TrimmedScreenRow(r));
  return lines;
}

// Sets the program's arguments (after the program name).
inline void SetArguments(const std::vector<std::string>& args) {
  static std::vector<std::string> storage;
  storage.assign(1, "showdisc");
  storage.insert(storage.end(), args.begin(), args.end());
  static std::vector<char*> argv;
  argv.clear();
  for (std::string& s : storage)
    argv.push_back(s.data());
  pc::SetProgramArguments(static_cast<int>(argv.size()), argv.data());
}

inline void TypeLine(std::string_view text) {
  for (char c : text)
    pc::PushKey(static_cast<uint8_t>(c));
  pc::PushKey(0x0D);
}

class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    korvex::ResetDoorState();
    pc::ResetVideo();
    korvex::console::ResetConsole();
    pc::ClearKeyboard();
    pc::SetKeyboardAttached(false);
    SetArguments({});
    korvex::console::SetDelayHookForTest([this](uint32_t ms) { delays.push_back(ms); });
  }
  void TearDown() override { korvex::console::SetDelayHookForTest(nullptr); }

  TempDir dir;
  std::vector<uint32_t> delays;
};
