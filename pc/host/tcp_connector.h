// A port wired to connect:HOST:PORT: the door calls out to a BBS that listens for its door there
// and bridges its caller to that connection. The connection is begun without waiting when the
// port is opened and finished at wait points, so signals and the sysop's Ctrl-C still end the
// program meanwhile; a connection that is refused, or not made within the bound, fails with the
// reason. A host name may give several addresses ("localhost": ::1 and 127.0.0.1): each is tried
// in turn within the one bound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/host/idle.h"
#include "pc/host/tcp_address.h"

namespace pc {

class TcpConnector : public PollSource {
 public:
  // How long the whole attempt may take.
  static constexpr int kConnectMs = 10000;

  TcpConnector() = default;
  ~TcpConnector() override;
  TcpConnector(const TcpConnector&) = delete;
  TcpConnector& operator=(const TcpConnector&) = delete;

  // Resolves host (an IPv6 address may come in brackets) and port and begins connecting; false
  // with the reason in `error` when there is nothing to connect to.
  bool Start(const std::string& host, const std::string& port, std::string& error,
             int boundMs = kConnectMs);

  bool Connecting() const { return fd_ >= 0 && !connected_; }
  bool Connected() const { return connected_; }
  bool Failed() const { return !connected_ && fd_ < 0; }
  // Why the attempt failed: "Connection refused", "no answer within 10 s", ...
  const std::string& Error() const { return error_; }
  // The connected socket, handed over once; the connector lets go of it.
  int TakeSocket();
  // Where we connect (or connected) to, as "127.0.0.1:7777" or "[::1]:7777".
  std::string Address() const;

  int PollFd() const override { return Connecting() ? fd_ : -1; }
  short PollEvents() const override;
  void OnPoll(short revents) override;
  int TimerMs() const override;

 private:
  // Begins connecting to the next address; false when none is left.
  bool TryNext();
  void Close();

  std::vector<TcpAddress> addresses_;
  size_t next_ = 0;
  size_t current_ = 0;
  int fd_ = -1;
  bool connected_ = false;
  bool registered_ = false;
  uint64_t deadline_ = 0;
  int boundMs_ = kConnectMs;
  std::string error_;
};

}  // namespace pc
