/*
 * Starts a stand-alone program that serves a watch socket, and follows it only through the record
 * file it writes. Ready polls that file for the program's ready line, and Got searches it for
 * frames, so a test calls Ready before it lets watchers connect.
 */
#include "tests/integration/fake_watch_door.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

namespace {

ChildOptions Options(const std::string& socket, const std::string& record,
                     std::vector<std::string> options, int uid) {
  std::vector<std::string> argv = {FakeWatchDoorPath(), socket, record};
  argv.insert(argv.end(), options.begin(), options.end());
  // With a uid, setpriv becomes the program to start and the fake door moves into its arguments.
  if (uid >= 0) argv = AsUser(uid, argv);
  ChildOptions o;
  o.program = argv[0];
  o.args.assign(argv.begin() + 1, argv.end());
  return o;
}

}  // namespace

std::string FakeWatchDoorPath() {
  return BinPath("fake_watch_door");
}

std::vector<std::string> AsUser(int uid, std::vector<std::string> argv) {
  const std::string id = std::to_string(uid);
  // Supplementary groups are cleared too, or the program would keep the group rights of the test's
  // user.
  std::vector<std::string> all = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id,
                                  "--clear-groups"};
  all.insert(all.end(), argv.begin(), argv.end());
  return all;
}

FakeWatchDoor::FakeWatchDoor(const std::string& socket, const std::string& record,
                             std::vector<std::string> options, int uid)
    : record_(record), child_(Options(socket, record, std::move(options), uid)) {}

bool FakeWatchDoor::Ready(int timeoutMs) const {
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    // A record that does not exist yet reads as empty, so polling simply goes on.
    if (Record().find("ready\n") != std::string::npos) return true;
    usleep(10000);
  }
  return false;
}

std::string FakeWatchDoor::Record() const {
  std::ifstream f(record_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool FakeWatchDoor::Got(char type) const {
  const std::string record = Record();
  // The type counts only at the start of a line after the first, so the same letter inside a line
  // does not match.
  return record.find(std::string("\n") + type) != std::string::npos;
}
