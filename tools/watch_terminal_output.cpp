#include "tools/watch_terminal_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace watch {

namespace {

int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The terminal on standard output opened again, non-blocking: a description of its own. -1
// when that cannot be (a terminal of another user that we only inherited, say).
int OpenAgain() {
  struct stat want {
  }, got{};
  if (fstat(STDOUT_FILENO, &want) != 0 || !S_ISCHR(want.st_mode)) return -1;
  const int fd = open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, &got) != 0 || got.st_rdev != want.st_rdev || !isatty(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool TerminalOutput::Open() {
  Close();
  fd_ = OpenAgain();
  if (fd_ >= 0) {
    own_ = true;
    return true;
  }
  flags_ = fcntl(STDOUT_FILENO, F_GETFL);
  if (flags_ < 0 || fcntl(STDOUT_FILENO, F_SETFL, flags_ | O_NONBLOCK) != 0) {
    flags_ = -1;
    return false;
  }
  fd_ = STDOUT_FILENO;
  return true;
}

void TerminalOutput::Close() {
  pending_.clear();
  done_ = 0;
  if (fd_ < 0) return;
  if (own_)
    close(fd_);
  else if (flags_ >= 0)
    fcntl(STDOUT_FILENO, F_SETFL, flags_);
  fd_ = -1;
  own_ = false;
  flags_ = -1;
}

bool TerminalOutput::Write() {
  while (fd_ >= 0 && done_ < pending_.size()) {
    const ssize_t n = write(fd_, pending_.data() + done_, pending_.size() - done_);
    if (n > 0) {
      done_ += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return false;
  }
  // What was written is let go of once it is the larger part.
  if (done_ == pending_.size()) {
    pending_.clear();
    done_ = 0;
  } else if (done_ > 65536 && done_ > pending_.size() / 2) {
    pending_.erase(0, done_);
    done_ = 0;
  }
  return fd_ >= 0;
}

bool TerminalOutput::Flush(int timeoutMs, bool (*stop)()) {
  const int64_t deadline = NowMs() + timeoutMs;
  while (Write() && Pending() > 0 && !(stop && stop())) {
    const int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    // A signal cuts the wait short; the slices catch one that came just before it.
    pollfd p{fd_, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(left < 100 ? left : 100));
  }
  return Pending() == 0;
}

}  // namespace watch
