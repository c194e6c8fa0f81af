/*
 * Makes an outgoing TCP connection without blocking. Start resolves the name and begins with the
 * first address that accepts an attempt; if that is still in progress, the object registers as a
 * poll source and OnPoll finishes it, moves on to the next address or gives up. The state lies in
 * fd_ and connected_: an open descriptor not yet connected is an attempt under way. TakeSocket
 * then hands the result over.
 */
#include "pc/host/tcp_connector.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/host/clock.h"

namespace pc {

TcpConnector::~TcpConnector() {
  Close();
}

void TcpConnector::Close() {
  if (registered_) {
    RemovePollSource(this);
    registered_ = false;
  }
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool TcpConnector::Start(const std::string& host, const std::string& port, std::string& error,
                         int boundMs) {
  if (!ResolveTcp(host, port, false, addresses_, error)) return false;
  boundMs_ = boundMs;
  // Set once for the whole list, so later addresses get just the time the earlier ones left.
  deadline_ = MonotonicMs() + static_cast<uint64_t>(boundMs);
  error_ = "no address to connect to";
  if (!TryNext()) {
    error = error_;
    return false;
  }
  // A connection made at once needs no polling, so it is not registered.
  if (!connected_) {
    AddPollSource(this);
    registered_ = true;
  }
  return true;
}

bool TcpConnector::TryNext() {
  while (next_ < addresses_.size()) {
    // current_ stays on the address being tried, for Address, while next_ already points past it.
    current_ = next_++;
    const sockaddr* addr = addresses_[current_].get();
    const int fd = socket(addr->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error_ = std::strerror(errno);
      continue;
    }
    int rc;
    do {
      rc = connect(fd, addr, addresses_[current_].length);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0 || errno == EINPROGRESS) {
      fd_ = fd;
      if (rc == 0) {
        connected_ = true;
        const int on = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      }
      return true;
    }
    error_ = std::strerror(errno);
    close(fd);
  }
  return false;
}

short TcpConnector::PollEvents() const {
  return Connecting() ? POLLOUT : 0;
}

void TcpConnector::OnPoll(short revents) {
  if (!Connecting()) return;
  if (revents & (POLLOUT | POLLERR | POLLHUP)) {
    int err = 0;
    socklen_t len = sizeof err;
    // A finished attempt, good or bad, makes the socket writable; SO_ERROR tells which it was.
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err == 0) {
      connected_ = true;
      // Output is already gathered into whole screens; small echoes should not wait for acks.
      const int on = 1;
      setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      RemovePollSource(this);
      registered_ = false;
      NoteActivity();
      return;
    }
    if (err == EINPROGRESS || err == EALREADY) return;
    error_ = std::strerror(err);
    close(fd_);
    fd_ = -1;
    // The registration is kept when another attempt begins, as PollFd then gives the new
    // descriptor.
    if (MonotonicMs() < deadline_ && TryNext()) {
      if (connected_) {
        RemovePollSource(this);
        registered_ = false;
        NoteActivity();
      }
      return;
    }
    Close();
    NoteActivity();
    return;
  }
  // Reached when the poll brought no result, as when the time from TimerMs ran out.
  if (MonotonicMs() >= deadline_) {
    // 10000 ms reads "10 s"; 1500 is no whole number of seconds and reads "1500 ms".
    error_ = boundMs_ % 1000 == 0 ? "no answer within " + std::to_string(boundMs_ / 1000) + " s"
                                  : "no answer within " + std::to_string(boundMs_) + " ms";
    Close();
    NoteActivity();
  }
}

int TcpConnector::TimerMs() const {
  if (!Connecting()) return -1;
  const uint64_t now = MonotonicMs();
  return now >= deadline_ ? 0 : static_cast<int>(deadline_ - now);
}

int TcpConnector::TakeSocket() {
  if (!connected_ || fd_ < 0) return -1;
  if (registered_) {
    RemovePollSource(this);
    registered_ = false;
  }
  const int fd = fd_;
  // Ownership passes to the caller: Close no longer sees the socket, and a second call gives -1.
  fd_ = -1;
  return fd;
}

std::string TcpConnector::Address() const {
  if (current_ >= addresses_.size()) return "";
  return TcpAddressText(addresses_[current_].get(), addresses_[current_].length);
}

}  // namespace pc
