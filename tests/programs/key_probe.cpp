// A tiny program for terminal tests: reads keys with the console's ReadKey and writes each one
// to the file named by its argument, one per line ("41" for A, "00 3B" for F1). It ends at a
// plain "q", or at the Enter the console gives once no keyboard is left. It shows "ready" once
// it reads keys, so that a test knows when to start typing.
//
// A plain "b" writes a BEL on the console. A plain "r" hands standard input over as a line would:
// the probe notes "released", and at the end what is left unread on standard input ("rest: ...").
#include <unistd.h>

#include <cstdio>
#include <string>

#include "kit/console/console.h"
#include "pc/host/keyboard.h"
#include "pc/machine/console_select.h"
#include "pc/machine/dos.h"

using namespace korvex;

int main(int argc, char** argv) {
  console::StartProgram(argc, argv);
  FILE* out = std::fopen(pc::ParamStr(1).c_str(), "w");
  if (out == nullptr) pc::RunError(pc::kDosFileNotFound, "cannot create " + pc::ParamStr(1));
  console::Write("ready");
  bool released = false;
  for (;;) {
    const uint8_t key = console::ReadKey();
    if (key == 0) {
      std::fprintf(out, "00 %02X\n", console::ReadKey());
    } else {
      std::fprintf(out, "%02X\n", key);
      if (key == 'q') break;
      if (key == 0x0D && !pc::KeyboardAttached()) break;
      if (key == 'b') console::Write("\a");
      if (key == 'r') {
        pc::ReleaseStandardInput();
        released = true;
        std::fprintf(out, "released%s\n", pc::StandardInputIsKeyboard() ? " (still keyboard)" : "");
      }
    }
    std::fflush(out);
  }
  if (released) {
    std::string rest;
    char buf[256];
    ssize_t n;
    while ((n = read(STDIN_FILENO, buf, sizeof buf)) > 0)
      rest.append(buf, static_cast<size_t>(n));
    std::fprintf(out, "rest: %s\n", rest.c_str());
  }
  std::fclose(out);
  pc::Halt(0);
}
