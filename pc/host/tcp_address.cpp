/*
 * Turns a host and port into socket addresses, and an address back into numeric text, by the
 * system resolver. Both directions cover IPv4 and IPv6, with brackets taken off on the way in and
 * put on again on the way out.
 */
#include "pc/host/tcp_address.h"

#include <netdb.h>
#include <netinet/in.h>

#include <cstring>

namespace pc {

bool ResolveTcp(const std::string& host, const std::string& port, bool passive,
                std::vector<TcpAddress>& addresses, std::string& error) {
  std::string name = host.empty() ? "127.0.0.1" : host;
  // The resolver wants the bare address: "[::1]" has 5 characters, so the 3 from index 1 are kept,
  // "::1".
  if (name.size() > 2 && name.front() == '[' && name.back() == ']')
    name = name.substr(1, name.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(name.c_str(), port.c_str(), &hints, &found);
  if (rc != 0) {
    error = gai_strerror(rc);
    return false;
  }
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    TcpAddress address;
    std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
    address.length = a->ai_addrlen;
    // Appended to what the vector holds already; it is not cleared here.
    addresses.push_back(address);
  }
  freeaddrinfo(found);
  return true;
}

std::string TcpAddressText(const sockaddr* address, socklen_t length) {
  char host[NI_MAXHOST] = "";
  char serv[NI_MAXSERV] = "";
  if (getnameinfo(address, length, host, sizeof host, serv, sizeof serv,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return "";
  if (address->sa_family == AF_INET6) return std::string("[") + host + "]:" + serv;
  return std::string(host) + ":" + serv;
}

}  // namespace pc
