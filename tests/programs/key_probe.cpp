// A tiny program for terminal tests: reads keys with the console's ReadKey and writes each one
// to the file named by its argument, one per line ("41" for A, "00 3B" for F1), until a plain
// "q". It shows "ready" once it reads keys, so that a test knows when to start typing.
#include <cstdio>

#include "kit/console/console.h"
#include "pc/dos.h"

int main(int argc, char** argv) {
  console::StartProgram(argc, argv);
  FILE* out = std::fopen(pc::ParamStr(1).c_str(), "w");
  if (out == nullptr) pc::RunError(pc::kDosFileNotFound, "cannot create " + pc::ParamStr(1));
  console::Write("ready");
  for (;;) {
    const uint8_t key = console::ReadKey();
    if (key == 0) {
      std::fprintf(out, "00 %02X\n", console::ReadKey());
    } else {
      std::fprintf(out, "%02X\n", key);
      if (key == 'q') break;
    }
    std::fflush(out);
  }
  std::fclose(out);
  pc::Halt(0);
}
