// tests/programs/fake_watch_door run for a test: a watch socket served by a program that only
// speaks the protocol, as a hostile local user or a broken door would, and the record of what
// the watchers sent it.
#pragma once

#include <string>
#include <vector>

#include "tests/support/child_process.h"

class FakeWatchDoor {
 public:
  // Serves `socket`, noting what it gets in `record`, with the program's options; as `uid` when
  // it is not -1 (through setpriv, as a user would start it).
  FakeWatchDoor(const std::string& socket, const std::string& record,
                std::vector<std::string> options = {}, int uid = -1);
  // Waits until it listens.
  bool Ready(int timeoutMs = 10000) const;
  std::string Record() const;
  // Whether a watcher's frame of this type ('A', 'K', 'R') reached it.
  bool Got(char type) const;

 private:
  std::string record_;
  ChildProcess child_;
};

// The program, the arguments and the script that start it as `uid` from a shell.
std::string FakeWatchDoorPath();
std::vector<std::string> AsUser(int uid, std::vector<std::string> argv);
