/*
 * Runs the kit's readers inside one process, input after input. Prepare sets up what lasts for the
 * whole process and must come first, since the files are written by relative name into the
 * directory it enters. For each input the state is reset, the file written and the reader run; a
 * halt inside the reader becomes an exception that RunTrapped catches, so the process lives on to
 * check the text fields.
 */
#include "fuzz/fuzz_harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kit/console/console.h"
#include "kit/state/door_state.h"
#include "pc/host/keyboard.h"
#include "pc/machine/dos.h"
#include "pc/machine/video.h"

namespace fuzz {

namespace {

struct ProgramEnded {
  int code;
};

// Built on first use, which Prepare makes before it registers RemoveScratch; exit handlers and
// static destructors run in reverse order, so the string still exists when the directory is
// removed.
std::string& ScratchPath() {
  static std::string path;
  return path;
}

void RemoveScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(ScratchPath(), ignored);
}

template <typename Text>
void Check(const char* field, const Text& text) {
  // A field filled exactly to its capacity passes; one character more aborts.
  if (text.size() > Text::kCapacity) {
    std::fprintf(stderr, "%s holds %zu characters, more than its %zu\n", field, text.size(),
                 Text::kCapacity);
    std::abort();
  }
}

}  // namespace

void Prepare() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvex-fuzz-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so pattern then holds the real directory name.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  ScratchPath() = pattern;
  std::filesystem::current_path(pattern);
  std::atexit(RemoveScratch);
  pc::SetHaltHandler([](int code) { throw ProgramEnded{code}; });
  korvex::console::SetDelayHookForTest([](uint32_t) {});
  pc::SetKeyboardAttached(false);
  pc::SetProgramArguments(0, nullptr);
  // A LOGFILE line in a mutated configuration must not make the fuzzer write files anywhere:
  // the environment's log wins over it.
  setenv("KORVEX_LOG", "/dev/null", 1);
}

void ResetForInput() {
  korvex::ResetDoorState();
  // These values follow ResetDoorState so that the reset cannot overwrite them.
  korvex::Door.NodeNumber = 1;
  korvex::Door.StatusFore = 7;
  korvex::Door.StatusBack = 1;
  korvex::Door.MaxTime = 999;
  korvex::Door.SysopFirstName = "DORAN";
  korvex::Door.SysopLastName = "MELKIS";
  pc::ResetVideo();
  korvex::console::ResetConsole();
  pc::ClearKeyboard();
}

void WriteInput(const char* name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::perror(name);
    std::abort();
  }
}

bool RunTrapped(void (*reader)()) {
  try {
    reader();
    // Reached only when the reader returns by itself; other exceptions pass through uncaught.
    return true;
  } catch (const ProgramEnded&) {
    return false;
  }
}

void CheckCapacities() {
  Check("UserFirstName", korvex::Door.UserFirstName);
  Check("UserLastName", korvex::Door.UserLastName);
  Check("BbsName", korvex::Door.BbsName);
  Check("SysopFirstName", korvex::Door.SysopFirstName);
  Check("SysopLastName", korvex::Door.SysopLastName);
  Check("DropFilePath", korvex::Door.DropFilePath);
  Check("PauseCode", korvex::Door.PauseCode);
  Check("ConfigSuffix", korvex::Door.ConfigSuffix);
  Check("KitBanner", korvex::Door.KitBanner);
}

}  // namespace fuzz
