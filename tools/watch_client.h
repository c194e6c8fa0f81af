// korvex-watch's side of the watch sockets: which directory it trusts, the doors' sockets in it,
// and one connection to a door, greeted.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "pc/codec/watch_protocol.h"

namespace watch {

// Why korvex-watch will not look in the directory `st` describes (from lstat), when it runs as
// `me`; empty when it will. Whoever can put a socket there could draw on this terminal and read
// what is typed at it. The directory found by the doors' own rule must be one a door of `me`
// would use (a directory, no link, of `me`, mode 0700): for root, root's own, not one another
// user made where root's doors would make theirs. A directory the sysop `named` (-d) may be
// another user's, on purpose; it must still be a directory, no link, that only its owner may
// change. The reason names the directory's owner and mode.
std::string ClientDirectoryFault(const struct stat& st, uid_t me, bool named);

// "65534 (nobody)", or "65534" for a user the system has no name for.
std::string UserWho(uid_t uid);

struct DoorSocket {
  std::string path;
  int node = 0;
  long pid = 0;  // from the name; 0 for node<N>.sock
};
// The watch sockets in `dir`, by node, then the one without a pid first.
std::vector<DoorSocket> FindSockets(const std::string& dir);

// The longest frame a door sends: a whole screen drawn with every colour change is far less.
constexpr size_t kLongestDoorFrame = 1 << 20;

// One conversation with a door.
struct DoorLink {
  int fd = -1;
  pc::WatchFrameReader frames{"HSEX", kLongestDoorFrame};
  pc::WatchHello hello;
  bool greeted = false;
  bool stale = false;   // nobody listens on the socket: a door that was killed left it
  std::string refusal;  // what the door said when it would not have us
  std::string error;    // why the conversation ended, for the sysop
};

// Connects (without waiting) to the socket at `path`. A door is believed only when the peer on
// the socket runs as `owner`, the directory's (not even root's program is, in another user's
// directory). False with link.error (or link.stale) set when it cannot be reached.
bool Connect(const std::string& path, uid_t owner, DoorLink& link);
// Reads until the door's hello (or refusal) is there, for up to timeoutMs; true when greeted.
bool AwaitHello(DoorLink& link, int timeoutMs);

// Reads what the door sent into link.frames; false at the end of the conversation or an error.
bool ReadFrom(DoorLink& link);

// Writes a whole frame; false when the door is gone.
bool SendTo(DoorLink& link, pc::WatchFrame type, std::string_view payload = {});

// Connects to every socket of `sockets` and waits up to timeoutMs in all for their hellos; each
// link is greeted, refused, or has its error.
std::vector<DoorLink> Greet(const std::vector<DoorSocket>& sockets, uid_t owner, int timeoutMs);

}  // namespace watch
