#include "pc/host/watch_place.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pc {

namespace {

// Watchers that may wait to be accepted at once; a door accepts them at its next wait point.
constexpr int kBacklog = 8;

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

bool Digits(std::string_view text, long& value) {
  if (text.empty() || text.size() > 9) return false;
  const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && at == text.data() + text.size();
}

// Binds and listens on `path`; -1 with errno set when that fails.
int BindAt(const std::string& path) {
  sockaddr_un address{};
  if (!UnixAddress(path, address)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, kBacklog) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

}  // namespace

bool UnixAddress(const std::string& path, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

std::string WatchDirectoryFrom(std::string_view watchDir, std::string_view runtimeDir, uid_t uid) {
  if (!watchDir.empty()) return std::string(watchDir);
  if (!runtimeDir.empty()) return std::string(runtimeDir) + "/korvex";
  return "/tmp/korvex-" + std::to_string(uid);
}

std::string WatchDirectory() {
  const char* watch = std::getenv("KORVEX_WATCH_DIR");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return WatchDirectoryFrom(watch ? watch : "", runtime ? runtime : "", getuid());
}

std::string WatchDirectoryFault(const struct stat& st, uid_t uid) {
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return "is not a directory";
  if (st.st_uid != uid)
    return "belongs to user " + std::to_string(st.st_uid) + ", not to " + std::to_string(uid);
  if ((st.st_mode & 077) != 0) return "has mode " + Octal(st.st_mode) + ", not 0700";
  return std::string();
}

bool PrepareWatchDirectory(const std::string& dir, uid_t uid, std::string& error) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = dir + " cannot be made: " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) {
    error = dir + ": " + std::strerror(errno);
    return false;
  }
  const std::string fault = WatchDirectoryFault(st, uid);
  if (!fault.empty()) {
    error = dir + " " + fault;
    return false;
  }
  return true;
}

std::string WatchSocketName(int node, long pid) {
  std::string name = "node" + std::to_string(node);
  if (pid > 0) name += "-" + std::to_string(pid);
  return name + ".sock";
}

bool ParseWatchSocketName(std::string_view name, int& node, long& pid) {
  constexpr std::string_view kStart = "node", kEnd = ".sock";
  if (!name.starts_with(kStart) || !name.ends_with(kEnd)) return false;
  std::string_view middle = name.substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
  const size_t dash = middle.find('-');
  long n = 0;
  pid = 0;
  if (!Digits(middle.substr(0, dash), n) || n > 255) return false;
  if (dash != std::string_view::npos && (!Digits(middle.substr(dash + 1), pid) || pid <= 0))
    return false;
  node = static_cast<int>(n);
  return true;
}

std::string WatchLockPath(const std::string& socketPath) {
  constexpr std::string_view kSocket = ".sock";
  std::string_view base = socketPath;
  if (base.ends_with(kSocket)) base.remove_suffix(kSocket.size());
  return std::string(base) + ".lock";
}

namespace {

// The whole file, for writing: one door at a time holds it.
struct flock WholeFile() {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  return whole;
}

// True when `fd` is the file `path` names now.
bool IsNamed(int fd, const std::string& path) {
  struct stat held {
  }, named{};
  return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// True when some door holds the lock at `lockPath`. Tested, never taken: a door starting at the
// same moment must not find it held by this look.
bool LockHeld(const std::string& lockPath) {
  const int fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct flock probe = WholeFile();
  const bool held = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  close(fd);
  return held;
}

// Takes the lock at `lockPath` for this door: the descriptor, or -1 with errno (EAGAIN when a
// running door holds it).
int TakeLock(const std::string& lockPath) {
  // A door that ends removes its lock file; one that does so between our open and our lock
  // leaves us holding a file nobody else can find, and the name's file is made anew.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd =
        open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return -1;
    struct flock lock = WholeFile();
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
      const int saved = errno == EACCES ? EAGAIN : errno;
      close(fd);
      errno = saved;
      return -1;
    }
    if (IsNamed(fd, lockPath)) return fd;
    close(fd);
  }
  errno = EAGAIN;
  return -1;
}

// What is at `path` by the file alone: kNothing, kOther, or kLive for a socket still to be told.
SocketAt SocketFileAt(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? SocketAt::kNothing : SocketAt::kOther;
  return S_ISSOCK(st.st_mode) ? SocketAt::kLive : SocketAt::kOther;
}

// Whether a program answers on the socket at `path`: kLive, kStale or kOther.
SocketAt Answers(const std::string& path) {
  sockaddr_un address{};
  if (!UnixAddress(path, address)) return SocketAt::kOther;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return SocketAt::kOther;
  const int r = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int err = r == 0 ? 0 : errno;
  close(fd);
  // A full backlog (EAGAIN) is a door that has not yet taken its watchers: alive.
  if (r == 0 || err == EAGAIN || err == EINPROGRESS) return SocketAt::kLive;
  if (err == ECONNREFUSED) return SocketAt::kStale;
  return SocketAt::kOther;
}

}  // namespace

SocketAt ProbeSocket(const std::string& path) {
  const SocketAt file = SocketFileAt(path);
  if (file != SocketAt::kLive) return file;
  if (LockHeld(WatchLockPath(path))) return SocketAt::kLive;
  return Answers(path);
}

int ListenForWatchers(const std::string& dir, int node, long pid, std::string& path, int& lock,
                      std::string& error) {
  const std::string names[2] = {dir + "/" + WatchSocketName(node),
                                dir + "/" + WatchSocketName(node, pid)};
  lock = -1;
  for (const std::string& candidate : names) {
    const int held = TakeLock(WatchLockPath(candidate));
    if (held < 0) {
      error = errno == EAGAIN ? candidate + " is taken"
                              : WatchLockPath(candidate) + ": " + std::strerror(errno);
      continue;
    }
    SocketAt at = SocketFileAt(candidate);
    // Nobody holds the lock: a socket there is left behind by a door that was killed, unless a
    // door from before the lock still answers on it.
    if (at == SocketAt::kLive) at = Answers(candidate);
    if (at == SocketAt::kLive || at == SocketAt::kOther) {
      error = candidate + " is taken";
      ReleaseWatchLock(held, WatchLockPath(candidate));
      continue;
    }
    if (at == SocketAt::kStale) unlink(candidate.c_str());
    const int fd = BindAt(candidate);
    if (fd >= 0) {
      path = candidate;
      lock = held;
      return fd;
    }
    // EADDRINUSE: a door from before the lock took the name in the meantime.
    error = candidate + ": " + std::strerror(errno);
    ReleaseWatchLock(held, WatchLockPath(candidate));
  }
  return -1;
}

void ReleaseWatchLock(int lock, const std::string& lockPath) {
  if (lock < 0) return;
  // Removed while still held: a door that opened the file meanwhile finds it gone once it has
  // the lock, and takes the name's new file instead.
  if (IsNamed(lock, lockPath)) unlink(lockPath.c_str());
  close(lock);
}

}  // namespace pc
