// The configuration step over arbitrary input. Everything before the first NUL byte is the
// command line (split by the step itself), the rest is tavo.cfg.
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_harness.h"
#include "kit/config/config_file.h"
#include "pc/machine/dos.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string tail;
  const size_t nul = input.find('\0');
  if (nul != std::string_view::npos) {
    tail = std::string(input.substr(0, nul));
    input.remove_prefix(nul + 1);
  }
  char program[] = "showdisc";
  char* argv[] = {program, tail.data(), nullptr};
  pc::SetProgramArguments(tail.empty() ? 1 : 2, argv);

  fuzz::ResetForInput();
  fuzz::WriteInput("tavo.cfg", input);
  fuzz::RunTrapped([] { korvex::ReadConfiguration("tavo.cfg"); });
  fuzz::CheckCapacities();
  return 0;
}
