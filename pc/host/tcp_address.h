// The addresses a tcp: or connect: port names, and an address as the sysop reads it: one
// resolver for the listener and the connector.
#pragma once

#include <sys/socket.h>

#include <string>
#include <vector>

namespace pc {

struct TcpAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// The stream socket addresses of host (empty: 127.0.0.1; an IPv6 address may come in brackets)
// and a numeric port, in the resolver's order; `passive` for addresses to listen on. False with
// the resolver's reason in `error` when the name gives none.
bool ResolveTcp(const std::string& host, const std::string& port, bool passive,
                std::vector<TcpAddress>& addresses, std::string& error);

// "127.0.0.1:7777" or "[::1]:7777"; empty when the address cannot be shown.
std::string TcpAddressText(const sockaddr* address, socklen_t length);

}  // namespace pc
