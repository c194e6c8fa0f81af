/*
 * Runs the watcher as a child process with its output sent to scratch files, and reads them back
 * after the wait.
 */
#include "tests/integration/watch_run.h"

#include <regex>
#include <utility>

#include "tests/support/child_process.h"

WatchRan RunWatch(const ScratchDir& where, std::vector<std::string> args, int uid) {
  ChildOptions o;
  o.program = kWatch;
  o.args = std::move(args);
  o.stdoutPath = where.File("watch.out");
  o.stderrPath = where.File("watch.err");
  o.uid = o.gid = uid;
  ChildProcess child(o);
  WatchRan r;
  // After a timeout, whatever was written so far is still read below.
  if (child.Wait(20000)) r.code = child.ExitCode();
  r.out = where.Read("watch.out");
  r.err = where.Read("watch.err");
  return r;
}

std::string WithoutTimes(const std::string& list) {
  // The optional group takes in seconds after hours: 59:57 and 1:02:03 both become #:##.
  static const std::regex kTime("[0-9]+:[0-9][0-9](:[0-9][0-9])?");
  return std::regex_replace(list, kTime, "#:##");
}
