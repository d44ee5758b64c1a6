// interface_addresses_test.cpp -- the addresses a board tells callers to
// dial: its listen address, or for a wildcard the machine's own, never the
// wildcard itself (nobody can dial 0.0.0.0).
#include "host/server/net/interface_addresses.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace host::server {
namespace {

// Compares exact text, so another spelling of the same IPv6 address would not be found.
bool has(const std::vector<std::string>& addresses, const std::string& address) {
  return std::ranges::find(addresses, address) != addresses.end();
}

TEST(InterfaceAddresses, OneAddressIsItself) {
  for (const std::string listen : {"127.0.0.1", "192.0.2.7", "::1"}) {
    EXPECT_EQ(dialable_addresses(listen), std::vector<std::string>{listen});
  }
}

TEST(InterfaceAddresses, IPv4WildcardGivesTheMachinesIPv4AddressesLoopbackLast) {
  const std::vector<std::string> addresses = dialable_addresses("0.0.0.0");
  EXPECT_FALSE(has(addresses, "0.0.0.0"));
  // This must be an ASSERT: it proves the list is not empty, without which back() below would be
  // undefined.
  ASSERT_TRUE(has(addresses, "127.0.0.1"));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // accepts any 127.x address.
  EXPECT_EQ(addresses.back().rfind("127.", 0), 0u) << "loopback is listed last";
  for (const std::string& address : addresses) EXPECT_EQ(address.find(':'), std::string::npos) << address;
}

TEST(InterfaceAddresses, AnyWildcardAddsIPv6WithoutLinkLocal) {
  const std::vector<std::string> addresses = dialable_addresses("::");
  EXPECT_FALSE(has(addresses, "::"));
  EXPECT_TRUE(has(addresses, "127.0.0.1")) << ":: takes IPv4 callers too";
  // A link-local address works only together with an interface, so a remote caller could not dial
  // it as written.
  for (const std::string& address : addresses) EXPECT_NE(address.rfind("fe80:", 0), 0u) << address;
}

// The brackets keep the colons of an IPv6 address apart from the one before a port.
TEST(InterfaceAddresses, UrlHostBracketsIPv6) {
  EXPECT_EQ(url_host("192.0.2.7"), "192.0.2.7");
  EXPECT_EQ(url_host("::1"), "[::1]");
}

}  // namespace
}  // namespace host::server
