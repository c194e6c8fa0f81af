// Runs one of the built programs as a BBS would: in a directory of its own, with environment
// variables set, standard input from a file or /dev/null, and descriptors handed down (a
// socketpair end as the caller's line, say).
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct ChildOptions {
  std::string program;                   // a path, or a name in KORVEX_BIN_DIR
  std::vector<std::string> args;         // after the program name
  std::vector<std::string> env;          // "NAME=value", added to this environment
  std::string cwd;                       // empty: this directory
  std::string stdinPath = "/dev/null";   // what standard input is (empty: closed)
  std::string stdoutPath = "/dev/null";  // and standard output
  std::string stderrPath = "/dev/null";
  std::vector<std::pair<int, int>> passFds;  // {descriptor in the child, descriptor here}
  // The child leads a session of its own with its standard input as controlling terminal, as a
  // BBS starts a door on a pty (its Ctrl-C would then be SIGINT, were it not for raw mode).
  bool controllingTerminal = false;
  // Runs as this user and group (a test running as root plays another user); -1 for ours.
  int uid = -1;
  int gid = -1;
};

class ChildProcess {
 public:
  explicit ChildProcess(const ChildOptions& options);
  ~ChildProcess();  // kills a child that is still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Waits up to timeoutMs for the child to end; false when it is still running.
  bool Wait(int timeoutMs);
  bool Exited() const { return done_; }
  // The exit code, or 128 + signal when a signal ended it; -1 while running.
  int ExitCode() const { return code_; }
  void Signal(int sig);

 private:
  pid_t pid_ = -1;
  bool done_ = false;
  int code_ = -1;
};

// The full path of a built program.
std::string BinPath(const std::string& name);
