#include "pc/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "pc/signals.h"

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
  do {
    fd = ::open(path_.c_str(), flags | O_NONBLOCK | O_NOCTTY, 0666);
    // A signal that came during the open is seen now; an orderly end does not return.
    if (fd < 0 && errno == EINTR) HandlePendingSignals();
  } while (fd < 0 && errno == EINTR);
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

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// DOS's read-only attribute: no write permission bit at all. The superuser may write such a
// file on Linux, but a sysop who made it read-only meant it.
bool ReadOnlyMode(mode_t mode) { return (mode & 0222) == 0; }

}  // namespace

ReplacementFile::~ReplacementFile() { Abandon(); }

int ReplacementFile::Begin(std::string_view dosName) {
  Abandon();
  path_ = ResolveDosName(dosName);
  const std::string dir = DirectoryOf(path_);
  struct stat dst {};
  if (stat(dir.c_str(), &dst) != 0) {
    const int error = DosErrorFromErrno(errno);
    return error == kDosFileNotFound ? kDosPathNotFound : error;
  }
  if (ReadOnlyMode(dst.st_mode) || access(dir.c_str(), W_OK) != 0) return kDosAccessDenied;

  const mode_t mask = umask(0);
  umask(mask);
  mode_ = 0666 & ~mask;
  struct stat st {};
  if (stat(path_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode) || ReadOnlyMode(st.st_mode)) return kDosAccessDenied;
    const int probe = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) return DosErrorFromErrno(errno);
    ::close(probe);
    mode_ = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return DosErrorFromErrno(errno);
  }

  std::string pattern = path_ + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno);
  fd_ = fd;
  tempPath_ = name.data();
  return kDosOk;
}

int ReplacementFile::Write(const void* from, size_t n) {
  if (fd_ < 0) return kDosInvalidHandle;
  return WriteAll(fd_, from, n);
}

int ReplacementFile::Commit() {
  if (fd_ < 0) return kDosInvalidHandle;
  int error = kDosOk;
  if (fchmod(fd_, mode_) != 0 || fsync(fd_) != 0) error = DosErrorFromErrno(errno);
  if (::close(fd_) != 0 && error == kDosOk) error = DosErrorFromErrno(errno);
  fd_ = -1;
  if (error == kDosOk && rename(tempPath_.c_str(), path_.c_str()) != 0)
    error = DosErrorFromErrno(errno);
  if (error != kDosOk) {
    unlink(tempPath_.c_str());
  } else {
    const int dirFd = ::open(DirectoryOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
      fsync(dirFd);
      ::close(dirFd);
    }
  }
  tempPath_.clear();
  return error;
}

void ReplacementFile::Abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!tempPath_.empty()) {
    unlink(tempPath_.c_str());
    tempPath_.clear();
  }
}

}  // namespace pc
