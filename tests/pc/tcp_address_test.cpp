/*
 * Checks how a host and a port become socket addresses and how those are written back as text. An
 * empty host gives IPv4 loopback here, for connecting and for passive use alike. An IPv6 host may
 * come with or without brackets, and is shown with them so that its colons stay apart from the
 * port's.
 */
#include "pc/host/tcp_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TcpAddress, ResolvesWhatAPortNamesAndShowsItAsTheSysopWritesIt) {
  struct Case {
    const char* host;
    const char* port;
    bool passive;
    const char* first;  // the first address as shown
  };
  const Case cases[] = {
      {"", "7777", false, "127.0.0.1:7777"},
      {"", "0", true, "127.0.0.1:0"},
      {"127.0.0.1", "2323", true, "127.0.0.1:2323"},
      {"[::1]", "23", false, "[::1]:23"},
      {"::1", "23", true, "[::1]:23"},
  };
  for (const Case& c : cases) {
    std::vector<pc::TcpAddress> found;
    std::string error;
    ASSERT_TRUE(pc::ResolveTcp(c.host, c.port, c.passive, found, error)) << c.host << error;
    ASSERT_FALSE(found.empty()) << c.host;
    EXPECT_EQ(pc::TcpAddressText(found[0].get(), found[0].length), c.first) << c.host;
    // A length beyond the storage would let whoever reads that many bytes run past the buffer.
    for (const pc::TcpAddress& a : found)
      EXPECT_LE(a.length, sizeof a.storage);
  }
}

TEST(TcpAddress, ANameItCannotTakeIsRefusedWithTheReason) {
  struct Case {
    const char* host;
    const char* port;
  };
  // Ports by number only: a service name is no port of a line.
  const Case cases[] = {{"127.0.0.1", "telnet"}, {"[::1", "23"}};
  for (const Case& c : cases) {
    std::vector<pc::TcpAddress> found;
    std::string error;
    EXPECT_FALSE(pc::ResolveTcp(c.host, c.port, false, found, error)) << c.host << ":" << c.port;
    EXPECT_FALSE(error.empty()) << c.host << ":" << c.port;
    // A refusal leaves nothing half resolved in the list.
    EXPECT_TRUE(found.empty());
  }
}

}  // namespace
