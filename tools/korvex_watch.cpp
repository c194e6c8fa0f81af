// korvex-watch: the running doors' local screens, for the sysop.
//
//   korvex-watch [-d DIR]              lists the running doors
//   korvex-watch [-d DIR] [-p PID] N   attaches this terminal to node N
#include "tools/watch_main.h"

int main(int argc, char** argv) {
  return watch::WatchMain(argc, argv);
}
