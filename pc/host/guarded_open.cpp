#include "pc/host/guarded_open.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

namespace pc {

namespace {

// As many links as the kernel follows in one name.
constexpr int kMostLinks = 40;
constexpr long kProcMagic = 0x9fa0;

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::vector<std::string> Parts(const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    if (slash > at) parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

// /proc/self/fd/N and its kin are no names a user planted: the kernel's own, root's, leading to
// files the program holds already (KORVEX_LOG=/dev/stderr goes through one).
bool OnProc(int fd) {
  struct statfs fs {};
  return fstatfs(fd, &fs) == 0 && static_cast<long>(fs.f_type) == kProcMagic;
}

bool ReadLink(int linkFd, std::string& text) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = readlinkat(linkFd, "", buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < buffer.size()) {
      text.assign(buffer.data(), static_cast<size_t>(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string User(uid_t uid) {
  return "user " + std::to_string(uid);
}

const char kWhy[] = "(run as root, only links of root or of the file's owner are followed)";

}  // namespace

// One walk along a name: each part opened by itself, never through a link, each link read from
// what was opened and followed by hand.
class Walk {
 public:
  Walk(bool guard, const std::string& asked) : guard_(guard), asked_(asked) {}

  bool Reach(FilePlace& place, std::string startPath) {
    int dir = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return Fail(errno);
    std::string last;
    if (!ToParent(dir, startPath, place.asked_, last)) return false;
    // The file's own links: followed to the file, each kept to be checked against it.
    for (;;) {
      const int fd = openat(dir, last.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        if (errno == ENOENT) break;
        const int err = errno;
        ::close(dir);
        return Fail(err);
      }
      struct stat st {};
      std::string text;
      const bool link = fstat(fd, &st) == 0 && S_ISLNK(st.st_mode);
      const bool proc = link && OnProc(fd);
      const bool read = link && !proc && ReadLink(fd, text);
      const int err = errno;
      ::close(fd);
      if (!link) break;
      if (proc) {
        place.kernelLink_ = true;
        break;
      }
      if (!read || ++links_ > kMostLinks) {
        ::close(dir);
        return Fail(read ? ELOOP : err);
      }
      place.links_.push_back(LinkMet{Join(startPath, last), st.st_uid});
      if (!ToParent(dir, startPath, text, last)) return false;
    }
    place.dir_ = dir;
    place.dirPath_ = startPath;
    place.name_ = last;
    return true;
  }

  int error = 0;
  std::string refusal;

 private:
  bool Fail(int err) {
    error = err;
    return false;
  }
  int FailFd(int err) {
    error = err;
    return -1;
  }

  // From the directory `dir` (taken over, and replaced), along `path` to the directory of its
  // last part; `last` is that part ("." for a name that ends in a directory).
  bool ToParent(int& dir, std::string& dirPath, const std::string& path, std::string& last) {
    if (path.empty()) {
      ::close(dir);
      return Fail(ENOENT);
    }
    if (path.front() == '/') {
      ::close(dir);
      dir = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (dir < 0) return Fail(errno);
      dirPath = "/";
    }
    std::vector<std::string> parts = Parts(path);
    last = ".";
    if (!parts.empty() && path.back() != '/') {
      last = parts.back();
      parts.pop_back();
    }
    for (const std::string& part : parts) {
      std::string nextPath;
      const int next = IntoDirectory(dir, dirPath, part, nextPath);
      ::close(dir);
      dir = next;
      if (next < 0) return false;
      dirPath = nextPath;
    }
    return true;
  }

  // The directory `name` in `dir` is, its links followed and checked: a link must belong to root
  // or to the owner of the directory it leads to.
  int IntoDirectory(int dir, const std::string& dirPath, const std::string& name,
                    std::string& path) {
    path = name == "." ? dirPath : Join(dirPath, name);
    if (name == "." || name == "..") {
      const int fd = openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      return fd >= 0 ? fd : FailFd(errno);
    }
    const int fd = openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return FailFd(errno);
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return fd;
    std::string text;
    const bool link = S_ISLNK(st.st_mode);
    const bool proc = link && OnProc(fd);
    const bool read = link && !proc && ReadLink(fd, text);
    const int err = errno;
    ::close(fd);
    if (!link) return FailFd(ENOTDIR);
    if (proc) {
      const int followed = openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      return followed >= 0 ? followed : FailFd(errno);
    }
    if (!read || ++links_ > kMostLinks) return FailFd(read ? ELOOP : err);
    int at = fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (at < 0) return FailFd(errno);
    std::string atPath = dirPath, last;
    if (!ToParent(at, atPath, text, last)) return -1;
    const int target = IntoDirectory(at, atPath, last, path);
    ::close(at);
    if (target < 0) return -1;
    struct stat tst {};
    fstat(target, &tst);
    if (guard_ && st.st_uid != 0 && st.st_uid != tst.st_uid) {
      refusal = asked_ + " refused: the link " + Join(dirPath, name) + " belongs to " +
                User(st.st_uid) + " and leads to the directory " + path + " of " +
                User(tst.st_uid) + " " + kWhy;
      ::close(target);
      return FailFd(EACCES);
    }
    return target;
  }

  const bool guard_;
  const std::string& asked_;
  int links_ = 0;
};

bool GuardingLinks() {
  return geteuid() == 0;
}

FilePlace::~FilePlace() {
  Close();
}

void FilePlace::Close() {
  if (dir_ >= 0) ::close(dir_);
  dir_ = -1;
  links_.clear();
  kernelLink_ = false;
}

std::string FilePlace::Path() const {
  return Join(dirPath_, name_);
}

int FilePlace::Reach(const std::string& path, std::string& refusal) {
  Close();
  asked_ = path;
  refusal.clear();
  // Messages name the places whole: where a relative name starts, too.
  char cwd[PATH_MAX];
  const std::string start = path.starts_with('/') || getcwd(cwd, sizeof cwd) == nullptr ? "" : cwd;
  Walk walk(GuardingLinks(), asked_);
  if (walk.Reach(*this, start)) return 0;
  refusal = walk.refusal;
  return walk.error;
}

std::string FilePlace::Check(const struct stat& file, bool writing) const {
  if (!GuardingLinks()) return "";
  for (const LinkMet& link : links_) {
    if (link.owner != 0 && link.owner != file.st_uid)
      return asked_ + " refused: the link " + link.path + " belongs to " + User(link.owner) +
             " and leads to " + Path() + " of " + User(file.st_uid) + " " + kWhy;
  }
  if (writing && S_ISREG(file.st_mode) && file.st_nlink > 1) {
    struct stat dir {};
    if (fstat(dir_, &dir) != 0 || (dir.st_uid != 0 && dir.st_uid != file.st_uid))
      return asked_ + " refused: " + Path() + " of " + User(file.st_uid) + " has " +
             std::to_string(file.st_nlink) + " hard links and is reached from " + dirPath_ +
             " of " + User(dir.st_uid) +
             " (run as root, such a file is written only from its owner's directory or root's)";
  }
  return "";
}

std::string FilePlace::CheckNew() const {
  if (!GuardingLinks() || links_.empty()) return "";
  struct stat dir {};
  if (fstat(dir_, &dir) != 0) return asked_ + " refused: " + dirPath_ + " cannot be checked";
  for (const LinkMet& link : links_) {
    if (link.owner != 0 && link.owner != dir.st_uid)
      return asked_ + " refused: the link " + link.path + " belongs to " + User(link.owner) +
             " and leads to " + Path() + ", to be made in " + dirPath_ + " of " + User(dir.st_uid) +
             " " + kWhy;
  }
  return "";
}

int GuardedOpen(const std::string& path, int flags, mode_t mode, std::string& refusal) {
  refusal.clear();
  if (!GuardingLinks()) return ::open(path.c_str(), flags, mode);
  const bool writing = (flags & O_ACCMODE) != O_RDONLY;
  // A link or a file put in place between the look and the open is looked at again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    FilePlace place;
    const int reached = place.Reach(path, refusal);
    if (reached != 0) {
      errno = reached;
      return -1;
    }
    // The kernel's own link under /proc is opened as the kernel follows it; what it leads to is
    // checked against the links that led there like any other file.
    const bool proc = place.ThroughProc();
    struct stat st {};
    const bool exists =
        proc || fstatat(place.Dir(), place.Name().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    int openFlags = (flags & ~O_TRUNC) | (proc ? 0 : O_NOFOLLOW);
    const bool making = !exists && (flags & O_CREAT) != 0;
    if (making) {
      refusal = place.CheckNew();
      if (!refusal.empty()) {
        errno = EACCES;
        return -1;
      }
      openFlags |= O_EXCL;
    }
    const int fd = openat(place.Dir(), place.Name().c_str(), openFlags, mode);
    if (fd < 0) {
      if (errno == ELOOP || (errno == EEXIST && making && (flags & O_EXCL) == 0)) continue;
      return -1;
    }
    if (!making) {
      struct stat opened {};
      refusal = fstat(fd, &opened) == 0 ? place.Check(opened, writing)
                                        : path + " refused: it cannot be checked";
      if (!refusal.empty()) {
        ::close(fd);
        errno = EACCES;
        return -1;
      }
      if ((flags & O_TRUNC) != 0 && writing && S_ISREG(opened.st_mode) && ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
      }
    }
    return fd;
  }
  errno = ELOOP;
  return -1;
}

}  // namespace pc
