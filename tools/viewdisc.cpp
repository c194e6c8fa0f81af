#include "kit/console/console.h"
#include "tools/tools.h"

int main(int argc, char** argv) {
  console::StartProgram(argc, argv);
  ViewDiscMain();
}
