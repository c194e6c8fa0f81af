// Where a door's watch socket lives, and the rules it is made by.
//
// The directory is KORVEX_WATCH_DIR when that is set, else $XDG_RUNTIME_DIR/korvex, else
// /tmp/korvex-<uid>. A door creates it (the last step of the path only) with mode 0700, and
// uses it only when it is a real directory (no symbolic link) of the door's own user with no
// access for anybody else: in a directory others can write, anybody could put a socket of their
// own where a sysop's watcher looks, and read the keys the sysop types.
//
// In it the door listens on node<N>.sock. Beside it is node<N>.lock, which the door locks before
// it binds the socket and holds for its life (an open file description lock: the kernel lets go
// of it when the door ends, however it ends). When a running door holds that lock, a new door of
// the same node leaves the name alone and uses node<N>-<pid>.sock (with node<N>-<pid>.lock), and
// the running door is not woken by the test. A socket whose lock nobody holds is left over from
// a door that was killed, and is replaced; only a socket without a held lock is connected to, to
// tell one left over from one a door of an older build still answers on.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>

#include <string>
#include <string_view>

namespace pc {

// The watch directory by the rules above, from the values of the three variables (empty when
// not set). Pure.
std::string WatchDirectoryFrom(std::string_view watchDir, std::string_view runtimeDir, uid_t uid);
// The same from this process's environment and user.
std::string WatchDirectory();

// Why a door of user `uid` may not use the directory `st` describes (from lstat); empty when it
// may.
std::string WatchDirectoryFault(const struct stat& st, uid_t uid);
// Makes the directory if it is missing and checks it. False with the reason when the door is to
// go on without watching.
bool PrepareWatchDirectory(const std::string& dir, uid_t uid, std::string& error);

// "node1.sock", or "node1-4242.sock" with a pid.
std::string WatchSocketName(int node, long pid = 0);
// The node and pid (0 for none) of such a name; false for any other name.
bool ParseWatchSocketName(std::string_view name, int& node, long& pid);

// The lock file beside a socket: "node1.lock" for "node1.sock".
std::string WatchLockPath(const std::string& socketPath);

// What is at a socket's path.
enum class SocketAt {
  kNothing,  // no file
  kLive,     // a socket whose door holds its lock, or that a program answers on
  kStale,    // a socket nobody listens on any more
  kOther,    // a file that is no socket, or one we may not reach
};
// Looks without waking the door: the lock is tested, not taken, and a socket is connected to
// only when nobody holds its lock.
SocketAt ProbeSocket(const std::string& path);

// A listening socket for the door of `node` with process id `pid` in `dir`, by the naming rule
// above: close-on-exec and non-blocking. The descriptor, with the path it is bound to in `path`
// and the held lock beside it in `lock` (close-on-exec; the door keeps it open for its life), or
// -1 with the reason in `error`.
int ListenForWatchers(const std::string& dir, int node, long pid, std::string& path, int& lock,
                      std::string& error);
// Lets go of a lock ListenForWatchers took, removing its file at `lockPath` if it is still that
// lock's.
void ReleaseWatchLock(int lock, const std::string& lockPath);

// A Unix socket address for `path`; false when the path is too long for one.
bool UnixAddress(const std::string& path, sockaddr_un& address);

}  // namespace pc
