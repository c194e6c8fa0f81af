#include "pc/machine/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pc/host/log.h"
#include "pc/host/signals.h"

namespace pc {

namespace {

// The entry of directory `dir` whose name equals `part` regardless of letter case, or `part`
// itself when it exists exactly or nothing matches.
std::string MatchEntry(const std::string& dir, const std::string& part) {
  const std::string exact = dir + part;
  struct stat st {};
  if (lstat(exact.c_str(), &st) == 0) return part;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return part;
  std::string found = part;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, part.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

// Writes all n bytes; a DOS error number.
int WriteAll(int fd, const void* from, size_t n) {
  const auto* p = static_cast<const uint8_t*>(from);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno);
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return kDosOk;
}

}  // namespace

std::string ResolveDosName(std::string_view dosName) {
  std::string name(dosName);
  // A drive letter names the one file system there is.
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    name.erase(0, 2);
  for (char& c : name)
    if (c == '\\') c = '/';

  std::string out;
  size_t i = 0;
  if (!name.empty() && name[0] == '/') {
    out = "/";
    i = 1;
  }
  while (i <= name.size()) {
    size_t slash = name.find('/', i);
    if (slash == std::string::npos) slash = name.size();
    std::string part = name.substr(i, slash - i);
    const bool last = slash == name.size();
    if (!part.empty()) {
      if (part == "." || part == "..")
        out += part;
      else
        out += MatchEntry(out, part);
      if (!last) out += '/';
    } else if (!last && !out.empty() && out.back() != '/') {
      out += '/';
    }
    i = slash + 1;
  }
  return out;
}

DosFile::~DosFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool IsDosDirectory(std::string_view dosName) {
  const std::string path = ResolveDosName(dosName);
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int DosFile::Open(std::string_view dosName, FileMode mode) {
  if (fd_ >= 0) Close();
  path_ = ResolveDosName(dosName);
  if (path_.empty()) return kDosFileNotFound;
  int flags = O_CLOEXEC;
  switch (mode) {
    case FileMode::kRead:
      flags |= O_RDONLY;
      break;
    case FileMode::kReadWrite:
      flags |= O_RDWR;
      break;
    case FileMode::kCreate:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
  }
  // Never blocks on open: a FIFO in place of a drop file would wait for a writer for ever.
  int fd;
  std::string refusal;
  do {
    fd = GuardedOpen(path_, flags | O_NONBLOCK | O_NOCTTY, 0666, refusal);
    // A signal that came during the open is seen now; an orderly end does not return.
    if (fd < 0 && errno == EINTR) HandlePendingSignals();
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && !refusal.empty()) {
    TellSysop(refusal);
    return kDosAccessDenied;
  }
  if (fd < 0) return errno == ENXIO ? kDosFileNotFound : DosErrorFromErrno(errno);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int error = DosErrorFromErrno(errno);
    ::close(fd);
    return error;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kDosAccessDenied;
  }
  // Only a file holds a drop file, a configuration or a title: a FIFO, a socket or a device
  // (/dev/zero, a terminal) is no such file and counts as one that is not there.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return kDosFileNotFound;
  }
  // A read-only file (no write bit at all) may not be opened for writing, even by the
  // superuser: the sysop who made it read-only meant it.
  if (mode == FileMode::kReadWrite && (st.st_mode & 0222) == 0) {
    ::close(fd);
    return kDosAccessDenied;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  have_ = at_ = 0;
  given_ = 0;
  return kDosOk;
}

int DosFile::Fill(int& error) {
  have_ = at_ = 0;
  // Signals are seen while a file is read, however long it takes.
  HandlePendingSignals();
  error = kDosOk;
  // A file that never ends (one that grows as fast as we read it) ends here.
  if (given_ >= kReadLimit) return 0;
  for (;;) {
    const size_t want = std::min(sizeof buffer_, static_cast<size_t>(kReadLimit - given_));
    const ssize_t n = ::read(fd_, buffer_, want);
    if (n >= 0) {
      have_ = static_cast<size_t>(n);
      given_ += static_cast<uint64_t>(n);
      return static_cast<int>(n);
    }
    if (errno == EINTR) {
      HandlePendingSignals();
      continue;
    }
    error = DosErrorFromErrno(errno);
    if (error == kDosGeneralFailure) error = kDosReadFault;
    return -1;
  }
}

bool DosFile::PeekByte(uint8_t& byte, int& error) {
  error = kDosOk;
  if (fd_ < 0) {
    error = kDosInvalidHandle;
    return false;
  }
  if (at_ == have_ && Fill(error) <= 0) return false;
  byte = buffer_[at_];
  return true;
}

bool DosFile::ReadByte(uint8_t& byte, int& error) {
  if (!PeekByte(byte, error)) return false;
  ++at_;
  return true;
}

int DosFile::ReadExact(void* into, size_t n) {
  auto* out = static_cast<uint8_t*>(into);
  int error = kDosOk;
  for (size_t i = 0; i < n; ++i) {
    if (!ReadByte(out[i], error)) return error != kDosOk ? error : kDosReadPastEnd;
  }
  return kDosOk;
}

int DosFile::Write(const void* from, size_t n) {
  if (fd_ < 0) return kDosInvalidHandle;
  return WriteAll(fd_, from, n);
}

int DosFile::Close() {
  if (fd_ < 0) return kDosInvalidHandle;
  const int fd = fd_;
  fd_ = -1;
  have_ = at_ = 0;
  if (::close(fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno);
  return kDosOk;
}

namespace {

// DOS's read-only attribute: no write permission bit at all. The superuser may write such a
// file on Linux, but a sysop who made it read-only meant it.
bool ReadOnlyMode(mode_t mode) {
  return (mode & 0222) == 0;
}

// All of `n` bytes at `offset`; a DOS error number.
int WriteAllAt(int fd, const void* from, size_t n, off_t offset) {
  const auto* p = static_cast<const uint8_t*>(from);
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, p, n, offset);
    if (w < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno);
    }
    p += w;
    n -= static_cast<size_t>(w);
    offset += w;
  }
  return kDosOk;
}

// The whole of an open file, from its start; false on a read error.
bool ReadWhole(int fd, std::string& out) {
  out.clear();
  char buffer[4096];
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.append(buffer, static_cast<size_t>(n));
    at += n;
  }
}

// Why a file could not be opened for writing. A read-only file system has always been reported
// as access denied, like any other place the file may not be written; scripts around setdisc
// test for that number.
int WriteOpenError(int err) {
  return err == EROFS ? kDosAccessDenied : DosErrorFromErrno(err);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the temporary a killed run left beside the target. A run still writing holds a lock on
// its temporary: then the result is 5 and nothing is touched.
int ClearStaleTemporary(int dir, const std::string& temp, bool& busy) {
  const int fd = openat(dir, temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Not there, or something that is not ours to open (a link put in its place): that name
    // is ours to use, so it goes.
    if (errno != ENOENT) unlinkat(dir, temp.c_str(), 0);
    return kDosOk;
  }
  int result = kDosOk;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    busy = true;
    result = kDosAccessDenied;
  } else {
    struct stat held {};
    struct stat named {};
    // Only the file we hold: one renamed into place meanwhile is another run's finished work.
    if (fstat(fd, &held) == 0 && fstatat(dir, temp.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(held, named))
      unlinkat(dir, temp.c_str(), 0);
  }
  ::close(fd);
  return result;
}

}  // namespace

std::string ReplacementFile::TemporaryName(const std::string& target) {
  return target + ".setdisc-new";
}

ReplacementFile::~ReplacementFile() {
  Abandon();
}

int ReplacementFile::Refuse(const std::string& refusal) {
  TellSysop(refusal);
  return kDosAccessDenied;
}

int ReplacementFile::Begin(std::string_view dosName) {
  Abandon();
  contents_.clear();
  inPlace_ = false;
  busy_ = false;
  const std::string asked = ResolveDosName(dosName);
  if (asked.empty()) return kDosFileNotFound;
  std::string refusal;
  const int reached = place_.Reach(asked, refusal);
  if (!refusal.empty()) return Refuse(refusal);
  if (reached != 0) {
    const int error = DosErrorFromErrno(reached);
    return error == kDosFileNotFound ? kDosPathNotFound : error;
  }
  const int dir = place_.Dir();
  const char* name = place_.Name().c_str();

  struct stat dst {};
  if (fstat(dir, &dst) != 0) return DosErrorFromErrno(errno);
  struct stat st {};
  const bool exists = fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return DosErrorFromErrno(errno);
  if (exists) {
    if (S_ISDIR(st.st_mode) || ReadOnlyMode(st.st_mode)) return kDosAccessDenied;
    const int probe = openat(dir, name, O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (probe < 0) return WriteOpenError(errno);
    const bool checked = fstat(probe, &st) == 0;
    ::close(probe);
    if (!checked) return DosErrorFromErrno(errno);
    refusal = place_.Check(st, true);
  } else {
    refusal = place_.CheckNew();
  }
  if (!refusal.empty()) return Refuse(refusal);

  const bool dirWritable = !ReadOnlyMode(dst.st_mode) && faccessat(dir, ".", W_OK, 0) == 0;
  bool useInPlace = !dirWritable || (exists && (!S_ISREG(st.st_mode) || st.st_nlink > 1));
  if (dirWritable) {
    const int error = BeginRename(exists, st, useInPlace);
    if (error != kDosOk) return error;
  }
  if (!useInPlace) return kDosOk;
  // In place: the file must be there already, since the directory gets no new name.
  if (!exists) return kDosAccessDenied;
  const int fd = openat(dir, name, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return WriteOpenError(errno == ELOOP ? EACCES : errno);
  fd_ = fd;
  // What was checked is what is written: the file opened now, not one put there meanwhile.
  refusal = fstat(fd, &st) == 0 ? place_.Check(st, true) : "";
  if (!refusal.empty()) {
    Abandon();
    return Refuse(refusal);
  }
  // Another run writing the same file in place holds it locked.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    Abandon();
    busy_ = true;
    return kDosAccessDenied;
  }
  inPlace_ = true;
  return kDosOk;
}

// Clears a stale temporary and, unless the file is to be written in place, makes the new one
// with the target's owner, group and mode. An owner that cannot be given to it turns the job
// into writing in place.
int ReplacementFile::BeginRename(bool exists, const struct stat& st, bool& useInPlace) {
  const int dir = place_.Dir();
  const std::string temp = place_.Name() + ".setdisc-new";
  const int cleared = ClearStaleTemporary(dir, temp, busy_);
  if (cleared != kDosOk) return cleared;
  if (useInPlace) return kDosOk;

  const int fd =
      openat(dir, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Another run made it just now.
    if (errno == EEXIST) {
      busy_ = true;
      return kDosAccessDenied;
    }
    return DosErrorFromErrno(errno);
  }
  tempName_ = temp;
  fd_ = fd;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    Abandon();
    busy_ = true;
    return kDosAccessDenied;
  }
  mode_t mode = 0666;
  if (exists) {
    mode = st.st_mode & 07777;
    if ((st.st_uid != geteuid() || st.st_gid != getegid()) &&
        fchown(fd, st.st_uid, st.st_gid) != 0) {
      Abandon();
      useInPlace = true;
      return kDosOk;
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  if (fchmod(fd, mode) != 0) {
    const int error = DosErrorFromErrno(errno);
    Abandon();
    if (!exists) return error;
    useInPlace = true;
  }
  return kDosOk;
}

int ReplacementFile::Write(const void* from, size_t n) {
  if (fd_ < 0) return kDosInvalidHandle;
  contents_.append(static_cast<const char*>(from), n);
  return kDosOk;
}

int ReplacementFile::Commit() {
  if (fd_ < 0) return kDosInvalidHandle;
  const int error = inPlace_ ? CommitInPlace() : CommitRename();
  Abandon();
  return error;
}

int ReplacementFile::CommitRename() {
  int error = WriteAllAt(fd_, contents_.data(), contents_.size(), 0);
  if (error == kDosOk && fsync(fd_) != 0) error = DosErrorFromErrno(errno);
  // Renamed while still open and locked, so that no other run takes the temporary for stale.
  if (error == kDosOk &&
      renameat(place_.Dir(), tempName_.c_str(), place_.Dir(), place_.Name().c_str()) != 0)
    error = DosErrorFromErrno(errno);
  if (error != kDosOk) return error;
  tempName_.clear();
  const int dirFd = openat(place_.Dir(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    ::close(dirFd);
  }
  return kDosOk;
}

// The new bytes over the old from the start, then the file cut to their length. A new title
// that ends with its line end is the file's first line from the first write on, even before the
// cut. Whatever fails, the old bytes are put back.
int ReplacementFile::CommitInPlace() {
  std::string old;
  if (!ReadWhole(fd_, old)) return kDosReadFault;
  int error = WriteAllAt(fd_, contents_.data(), contents_.size(), 0);
  if (error == kDosOk && contents_.size() < old.size() &&
      ftruncate(fd_, static_cast<off_t>(contents_.size())) != 0)
    error = DosErrorFromErrno(errno);
  if (error == kDosOk && fsync(fd_) != 0) error = DosErrorFromErrno(errno);
  if (error != kDosOk) {
    WriteAllAt(fd_, old.data(), old.size(), 0);
    if (ftruncate(fd_, static_cast<off_t>(old.size())) == 0) fsync(fd_);
  }
  return error;
}

void ReplacementFile::Abandon() {
  if (!tempName_.empty()) {
    // Before the close: the lock still says it is ours.
    unlinkat(place_.Dir(), tempName_.c_str(), 0);
    tempName_.clear();
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace pc
