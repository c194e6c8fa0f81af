/*
 * Listens on a TCP port for a single caller and wraps the accepted socket in a telnet line. Listen
 * registers the object as a poll source, WaitPoint drives OnPoll, which accepts into client_, and
 * TakeCaller closes the listening socket and gives the caller's away. ListenForCaller runs these
 * steps in order and tells the sysop the address meanwhile.
 */
#include "pc/host/tcp_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "pc/host/sysop.h"
#include "pc/host/tcp_address.h"

namespace pc {

TcpListener::~TcpListener() {
  if (fd_ >= 0) {
    RemovePollSource(this);
    close(fd_);
  }
  if (client_ >= 0) close(client_);
}

bool TcpListener::Listen(const std::string& host, const std::string& port, std::string& error) {
  std::vector<TcpAddress> addresses;
  if (!ResolveTcp(host, port, true, addresses, error)) return false;
  // Stands as the reason if the loop has no address to try.
  error = "no address to listen on";
  for (const TcpAddress& a : addresses) {
    const int fd = socket(a.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) continue;
    // A door restarted right after a caller left must get its port back at once.
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The first address that can be bound and listened on is used; the rest are left.
    if (bind(fd, a.get(), a.length) == 0 && listen(fd, 1) == 0) {
      fd_ = fd;
      break;
    }
    error = std::strerror(errno);
    close(fd);
  }
  if (fd_ < 0) return false;
  AddPollSource(this);
  return true;
}

std::string TcpListener::Address() const {
  // Asked of the socket and not taken from Listen's arguments, since for port 0 the system picks
  // the number.
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return "";
  return TcpAddressText(reinterpret_cast<sockaddr*>(&ss), len);
}

uint16_t TcpListener::Port() const {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return 0;
  if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
}

short TcpListener::PollEvents() const {
  // With a caller held, no more events are asked for, so another connection does not wake the
  // poll.
  return fd_ >= 0 && client_ < 0 ? POLLIN : 0;
}

void TcpListener::OnPoll(short revents) {
  if ((revents & POLLIN) == 0 || client_ >= 0) return;
  // A caller who gave up between poll and accept leaves nothing to take; we keep waiting.
  const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  const int on = 1;
  // Output is already gathered into whole screens; small echoes should not wait for acks.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  client_ = fd;
  NoteActivity();
}

int TcpListener::WaitForCaller() {
  // No time limit: the loop ends when OnPoll, called from the wait point, has set client_.
  while (client_ < 0)
    WaitPoint(-1);
  return TakeCaller();
}

int TcpListener::TakeCaller() {
  // One caller only: nobody else may connect while the door runs.
  if (fd_ >= 0) {
    RemovePollSource(this);
    close(fd_);
    fd_ = -1;
  }
  // The caller now owns the socket; with client_ back at -1 the destructor leaves it open. Before
  // anyone has connected this gives -1.
  const int fd = client_;
  client_ = -1;
  return fd;
}

std::unique_ptr<FdLine> ListenForCaller(const std::string& host, const std::string& port,
                                        std::string& error) {
  TcpListener listener;
  if (!listener.Listen(host, port, error)) return nullptr;
  // Read before the wait, because TakeCaller closes the listening socket and Address would then be
  // empty.
  const std::string where = listener.Address();
  WriteSysopScreen("Waiting for a caller on " + where + " (telnet) ...\r\n");
  const int fd = listener.WaitForCaller();
  FdLine::Options options;
  options.name = "tcp:" + where;
  options.telnet = true;
  // The listener has let go of the socket, so the line must close it.
  options.ownsFds = true;
  return std::make_unique<FdLine>(fd, fd, options);
}

}  // namespace pc
