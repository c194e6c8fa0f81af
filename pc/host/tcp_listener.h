// A port wired to tcp:HOST:PORT: we listen there, wait for one caller and then speak telnet to
// them over the connected socket. Loopback unless a host is named, so a test setup is not open
// to the network by accident.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pc/host/fd_line.h"
#include "pc/host/idle.h"

namespace pc {

class TcpListener : public PollSource {
 public:
  TcpListener() = default;
  ~TcpListener() override;
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Listens on host (empty: 127.0.0.1) and port (0: one the system picks); false with the
  // reason in `error`.
  bool Listen(const std::string& host, const std::string& port, std::string& error);

  // Where we listen, as "127.0.0.1:2323" or "[::1]:2323".
  std::string Address() const;
  uint16_t Port() const;

  // Waits, at wait points (so signals and the keyboard's Ctrl-C still end the program), for
  // one caller; gives the connected socket and stops listening.
  int WaitForCaller();
  // True once a caller has connected (seen at a wait point); TakeCaller then gives the socket
  // and stops listening.
  bool HasCaller() const { return client_ >= 0; }
  int TakeCaller();

  int PollFd() const override { return fd_; }
  short PollEvents() const override;
  void OnPoll(short revents) override;

 private:
  int fd_ = -1;
  int client_ = -1;
};

// The whole wiring: listen, tell the sysop where ("Waiting for a caller on ..."), wait, and give
// a telnet line on the caller's socket. Null with the reason when the listen fails.
std::unique_ptr<FdLine> ListenForCaller(const std::string& host, const std::string& port,
                                        std::string& error);

}  // namespace pc
