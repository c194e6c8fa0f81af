// korvex-watch's command line: the list of running doors, or one door attached.
#pragma once

namespace watch {

// The whole program; its exit code: 0 for a list (one with nothing in it too), a detach or the
// door's end; 1 when there is nothing to attach to or the session failed; 2 for a command line
// it does not understand; 128 + n after signal n.
int WatchMain(int argc, char** argv);

}  // namespace watch
