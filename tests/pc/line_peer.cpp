/*
 * Gives the line tests real descriptors to talk through: socket pairs, pipes, ptys and loopback
 * TCP, with helpers that move bytes and look at the screen. Descriptors travel in Fd, which hands
 * ownership on when moved. Pairs, pipes and ptys throw when they cannot be made, while connecting,
 * listening and accepting return an Fd without a descriptor for the caller to check.
 */
#include "tests/pc/line_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "pc/host/clock.h"
#include "pc/machine/video.h"
#include "tests/support/screen.h"

Fd& Fd::operator=(Fd&& o) noexcept {
  // Without this test a self-move would close the descriptor and then take back -1.
  if (this != &o) {
    Close();
    fd_ = o.Release();
  }
  return *this;
}

int Fd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void Fd::Close() {
  if (fd_ >= 0) close(fd_);
  // The kernel reuses descriptor numbers, so a second Close with the old one could shut somebody
  // else's file.
  fd_ = -1;
}

FdPair MakeSocketPair() {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
    throw std::runtime_error("socketpair");
  return FdPair{Fd(sv[0]), Fd(sv[1])};
}

PipeLine MakePipeLine() {
  int a[2], b[2];
  if (pipe2(a, O_CLOEXEC) != 0 || pipe2(b, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // The order is read end, write end, then write end, read end: the second pipe is turned round to
  // run the other way.
  return PipeLine{Fd(a[0]), Fd(a[1]), Fd(b[1]), Fd(b[0])};
}

PtyPair MakePty() {
  // O_NOCTTY keeps the pty from becoming the test's controlling terminal. The other side can be
  // opened by name only after unlockpt.
  const int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) throw std::runtime_error("posix_openpt");
  char name[128];
  if (ptsname_r(m, name, sizeof name) != 0) throw std::runtime_error("ptsname");
  return PtyPair{Fd(m), name};
}

// A write may take only part of the bytes, hence the loop. A full non-blocking descriptor ends in
// the exception, not in a wait.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("write");
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// The deadline is fixed at the start, so data after 300 of 1000 ms leaves 700 for the rest. With
// want at 0 it reads until the time is up or the stream ends. The result can be longer than want,
// since each read takes all that fits the buffer.
std::string ReadFor(int fd, int waitMs, size_t want) {
  std::string got;
  const uint64_t end = pc::MonotonicMs() + static_cast<uint64_t>(waitMs);
  for (;;) {
    const uint64_t now = pc::MonotonicMs();
    if (now >= end || (want > 0 && got.size() >= want)) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(end - now)) <= 0) break;
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  // poll also returns 1 for a hang-up or an error alone, so POLLIN is tested separately.
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

void ShrinkSocketBuffers(int fd) {
  const int size = 4096;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

Fd ConnectLoopback(const std::string& host, int port) {
  Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, host.c_str(), &a.sin_addr);
  if (connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return Fd();
  return fd;
}

// The port is an output: the zeroed address asks the kernel for a free one, and getsockname reads
// it back. A colon in host selects IPv6.
Fd ListenLoopback(const std::string& host, int& port, int backlog) {
  const bool v6 = host.find(':') != std::string::npos;
  Fd fd(socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_storage ss{};
  socklen_t len = 0;
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
    a->sin6_family = AF_INET6;
    if (inet_pton(AF_INET6, host.c_str(), &a->sin6_addr) != 1) return Fd();
    len = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&ss);
    a->sin_family = AF_INET;
    if (inet_pton(AF_INET, host.c_str(), &a->sin_addr) != 1) return Fd();
    len = sizeof *a;
  }
  if (fd.get() < 0 || bind(fd.get(), reinterpret_cast<sockaddr*>(&ss), len) != 0 ||
      listen(fd.get(), backlog) != 0 ||
      getsockname(fd.get(), reinterpret_cast<sockaddr*>(&ss), &len) != 0)
    return Fd();
  port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                  : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  return fd;
}

Fd AcceptWithin(int listener, int waitMs) {
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, waitMs) <= 0) return Fd();
  // A failed accept4 puts -1 into the Fd, which Close ignores.
  return Fd(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

int FreeLoopbackPort() {
  Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = 0;
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  socklen_t len = sizeof a;
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("bind");
  return ntohs(a.sin_port);
}

bool ListeningOnLoopback(int port) {
  char local[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  std::ifstream table("/proc/net/tcp");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, address, remote, state;
    fields >> slot >> address >> remote >> state;
    if (address == local && state == "0A") return true;
  }
  return false;
}

bool ScreenShows(std::string_view text) {
  // Rows count from 1, and text that wraps onto the next row is not found.
  for (int row = 1; row <= pc::kScreenRows; ++row)
    if (ScreenRow(row).find(text) != std::string::npos) return true;
  return false;
}

// Does not wait: bytes that arrive later need another call.
std::string TakeAll(pc::LineEndpoint& line) {
  std::string s;
  while (line.ByteReady())
    s += static_cast<char>(line.TakeByte());
  return s;
}

// Neither asks SendRoom nor drains; that is left to the caller.
void SendText(pc::LineEndpoint& line, std::string_view text) {
  for (char c : text)
    line.Send(static_cast<uint8_t>(c));
}
