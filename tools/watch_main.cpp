#include "tools/watch_main.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host/watch_place.h"
#include "tools/watch_attach.h"
#include "tools/watch_client.h"
#include "tools/watch_list.h"
#include "tools/watch_terminal.h"
#include "tools/watch_text.h"

namespace watch {

namespace {

// Long enough for a door busy with a slow drain; a door answers at its next wait point.
constexpr int kHelloTimeoutMs = 3000;

constexpr const char* kUsage =
    "usage: korvex-watch [-d DIR]             list the running doors\n"
    "       korvex-watch [-d DIR] [-p PID] N  watch node N (Ctrl-] detaches)\n"
    "       korvex-watch [-d DIR] -p PID      watch the door with that pid\n";

struct Arguments {
  std::string dir;
  long pid = 0;
  int node = -1;  // -1: list, or with a pid, that door whatever its node
};

// The whole text must be a number: "12x" fails because parsing stops before the end, and a value
// too large for a long fails through the error code. A leading plus sign or blank is refused too.
bool Number(std::string_view text, long& value) {
  if (text.empty()) return false;
  const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && at == text.data() + text.size();
}

bool Parse(int argc, char** argv, Arguments& a) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    long n = 0;
    // A -d or -p at the very end has no value, so it falls through to the last branch and brings
    // up the usage text.
    if ((arg == "-d" || arg == "-p") && i + 1 < argc) {
      const std::string_view value = argv[++i];
      if (arg == "-d") a.dir = value;
      if (arg == "-p" && (!Number(value, a.pid) || a.pid <= 0)) return false;
    } else if (a.node < 0 && Number(arg, n) && n >= 0 && n <= 255) {
      // Reached only while no node is set, so a second number on the command line is refused, as
      // is one outside 0 to 255.
      a.node = static_cast<int>(n);
    } else {
      return false;
    }
  }
  return true;
}

// The directory and whose doors are in it.
struct Place {
  std::string dir;
  uid_t owner = 0;
  bool others = false;  // another user's, named with -d
};

int List(const Place& place) {
  const std::vector<DoorSocket> sockets = FindSockets(place.dir);
  const std::string table = DoorTable(sockets, Greet(sockets, place.owner, kHelloTimeoutMs));
  const std::string whose = place.others ? " of user " + UserWho(place.owner) : "";
  if (table.empty()) {
    std::printf("No door is running (watch directory %s%s).\n", place.dir.c_str(), whose.c_str());
  } else {
    if (place.others)
      std::printf("Doors of user %s in %s:\n", UserWho(place.owner).c_str(), place.dir.c_str());
    std::fputs(table.c_str(), stdout);
  }
  return 0;
}

// The door asked for, for "no door ...": "runs as node 1", "with pid 42 runs".
std::string WhichDoor(int node, long pid) {
  return (pid > 0 ? "with pid " + std::to_string(pid) + " runs" : "runs") +
         (node >= 0 ? " as node " + std::to_string(node) : "");
}

// Node `node`'s door (the one with process `pid` when it is not 0), or with a node below 0 the
// door with process `pid`.
int Watch(const Place& place, int node, long pid) {
  std::vector<DoorSocket> sockets;
  for (const DoorSocket& s : FindSockets(place.dir))
    if (node < 0 || s.node == node) sockets.push_back(s);
  std::vector<DoorLink> links(sockets.size());
  std::vector<size_t> greeted;
  std::string why;
  for (size_t i = 0; i < sockets.size(); ++i) {
    DoorLink& l = links[i];
    if (Connect(sockets[i].path, place.owner, l) && AwaitHello(l, kHelloTimeoutMs) &&
        (pid == 0 || l.hello.pid == pid)) {
      greeted.push_back(i);
      continue;
    }
    if (!l.refusal.empty())
      why = "refused: " + PrintableText(l.refusal);
    else if (!l.error.empty() && why.empty())
      why = PrintableText(l.error);
  }
  int code = 1;
  if (greeted.size() == 1) {
    // Before anything goes to it: whose door this is, when it is not ours.
    if (place.others) {
      std::printf("Node %d in %s is a door of user %s: what you type goes to it.\n", node,
                  place.dir.c_str(), UserWho(place.owner).c_str());
      std::fflush(stdout);
    }
    code = Attach(links[greeted[0]]);
  } else if (greeted.empty()) {
    std::fprintf(stderr, "korvex-watch: no door %s%s%s (watch directory %s)\n",
                 WhichDoor(node, pid).c_str(), why.empty() ? "" : ": ", why.c_str(),
                 place.dir.c_str());
  } else {
    std::string rows;
    for (size_t i : greeted)
      rows += "  pid " + std::to_string(links[i].hello.pid) + "  " +
              PrintableText(links[i].hello.caller) + "\n";
    std::fprintf(stderr, "korvex-watch: %zu doors run as node %d; pick one with -p PID:\n%s",
                 greeted.size(), node, rows.c_str());
  }
  for (DoorLink& l : links)
    if (l.fd >= 0) close(l.fd);
  return code;
}

}  // namespace

int WatchMain(int argc, char** argv) {
  Arguments a;
  if (!Parse(argc, argv, a)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  CatchSignals();
  const std::string dir = a.dir.empty() ? pc::WatchDirectory() : a.dir;
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      std::fprintf(stderr, "korvex-watch: %s: %s\n", dir.c_str(), std::strerror(errno));
      return 1;
    }
    if (a.node < 0 && a.pid == 0) {
      std::printf("No door is running (no watch directory %s).\n", dir.c_str());
      return 0;
    }
    std::fprintf(stderr, "korvex-watch: no door %s (no watch directory %s)\n",
                 WhichDoor(a.node, a.pid).c_str(), dir.c_str());
    return 1;
  }
  const bool named = !a.dir.empty();
  const std::string fault = ClientDirectoryFault(st, geteuid(), named);
  if (!fault.empty()) {
    std::fprintf(stderr, "korvex-watch: %s %s; not looking in it\n", dir.c_str(), fault.c_str());
    return 1;
  }
  // Another user's directory is closed to us: that is no "no door is running".
  if (access(dir.c_str(), R_OK | X_OK) != 0) {
    std::fprintf(stderr,
                 "korvex-watch: %s: %s (its doors run as user %u: watch as that user or as root)\n",
                 dir.c_str(), std::strerror(errno), static_cast<unsigned>(st.st_uid));
    return 1;
  }
  const Place place{dir, st.st_uid, st.st_uid != geteuid()};
  return a.node < 0 && a.pid == 0 ? List(place) : Watch(place, a.node, a.pid);
}

}  // namespace watch
