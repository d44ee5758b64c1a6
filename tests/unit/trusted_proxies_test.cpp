// trusted_proxies_test.cpp -- the client's address behind a trusted proxy:
// the ranges of the setting, and X-Forwarded-For and Forwarded as proxies
// write them and as clients forge them.
#include "host/server/net/trusted_proxies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::server::ProxyHeader;
using host::server::TrustedProxies;
namespace ip = boost::asio::ip;

// Checks which addresses count as trusted proxies and which client address is derived from a
// request's peer and headers. The helper here turns a setting into a TrustedProxies through parse,
// and the tests then query that object with contains or client_address. Both tests are tables, so
// a new rule is mostly a new row, and the failure message names the address or case concerned.
TrustedProxies proxies(const char* text) {
  TrustedProxies out;
  EXPECT_TRUE(TrustedProxies::parse(text, &out).ok()) << text;
  return out;
}

TEST(TrustedProxies, Ranges) {
  const TrustedProxies trusted = proxies("127.0.0.1, 10.0.0.0/8 192.168.1.128/25,fd00::/8");
  struct Case {
    const char* address;
    bool trusted;
  };
  const Case cases[] = {
      {"127.0.0.1", true},     {"127.0.0.2", false},      {"10.200.3.4", true},        {"11.0.0.1", false},
      {"192.168.1.128", true}, {"192.168.1.255", true},   {"192.168.1.127", false},    {"fd12::1", true},
      {"fe80::1", false},      {"::ffff:10.1.2.3", true}, {"::ffff:127.0.0.2", false},
  };
  for (const Case& c : cases) EXPECT_EQ(trusted.contains(ip::make_address(c.address)), c.trusted) << c.address;
  // A zero-length IPv4 prefix takes in every IPv4 address but no IPv6 one; the families stay
  // apart.
  EXPECT_TRUE(proxies("0.0.0.0/0").contains(ip::make_address("203.0.113.9")));
  EXPECT_FALSE(proxies("0.0.0.0/0").contains(ip::make_address("2001:db8::1")));
  EXPECT_TRUE(proxies("").empty());

  // Prefixes past 32 or 128 bits, a missing length, trailing characters, host names and octets
  // above 255 are all refused.
  for (const char* bad : {"10.0.0.0/33", "::/129", "10.0.0.0/", "10.0.0.0/8x", "proxy.example.org", "10.0.0.256"}) {
    // Starts from a filled object to show that a failed parse keeps the earlier ranges instead of
    // clearing them.
    TrustedProxies unchanged = proxies("127.0.0.1");
    EXPECT_FALSE(TrustedProxies::parse(bad, &unchanged).ok()) << bad;
    EXPECT_TRUE(unchanged.contains(ip::make_address("127.0.0.1"))) << bad;
  }
}

TEST(TrustedProxies, ClientAddress) {
  const TrustedProxies trusted = proxies("127.0.0.1 10.0.0.0/8");
  struct Case {
    const char* name;
    const char* peer;
    ProxyHeader header;
    std::vector<std::string_view> values;
    const char* client;
  };
  const auto xff = ProxyHeader::x_forwarded_for;
  const auto fwd = ProxyHeader::forwarded;
  const Case cases[] = {
      {"an untrusted peer's header is its own word", "203.0.113.5", xff, {"198.51.100.1"}, "203.0.113.5"},
      {"the proxy's entry", "127.0.0.1", xff, {"198.51.100.1"}, "198.51.100.1"},
      {"entries forged to the left are passed over",
       "127.0.0.1",
       xff,
       {"1.1.1.1, 2.2.2.2, 198.51.100.1"},
       "198.51.100.1"},
      {"trusted hops on the right are passed over",
       "127.0.0.1",
       xff,
       {"1.1.1.1,198.51.100.1, 10.0.0.2"},
       "198.51.100.1"},
      {"several headers read as one list", "127.0.0.1", xff, {"1.1.1.1", "198.51.100.1"}, "198.51.100.1"},
      {"all trusted: the leftmost", "127.0.0.1", xff, {"10.1.1.1, 10.2.2.2"}, "10.1.1.1"},
      {"no header: the proxy", "127.0.0.1", xff, {}, "127.0.0.1"},
      {"garbage: the nearest trusted hop", "127.0.0.1", xff, {"198.51.100.1, junk, 10.0.0.2"}, "10.0.0.2"},
      {"IPv6 entry", "127.0.0.1", xff, {"2001:db8::7"}, "2001:db8::7"},
      {"mapped IPv4 peer", "::ffff:127.0.0.1", xff, {"198.51.100.1"}, "198.51.100.1"},
      {"Forwarded ignored when X-Forwarded-For is read", "127.0.0.1", xff, {}, "127.0.0.1"},
      {"Forwarded for=", "127.0.0.1", fwd, {"for=198.51.100.1;proto=https;by=127.0.0.1"}, "198.51.100.1"},
      {"Forwarded, forged to the left", "127.0.0.1", fwd, {"for=1.1.1.1, For=\"198.51.100.1:4711\""}, "198.51.100.1"},
      {"Forwarded IPv6 with port", "127.0.0.1", fwd, {"for=\"[2001:db8:cafe::17]:4711\""}, "2001:db8:cafe::17"},
      {"Forwarded unknown: the proxy", "127.0.0.1", fwd, {"for=unknown"}, "127.0.0.1"},
      {"Forwarded obfuscated: the proxy", "127.0.0.1", fwd, {"for=_hidden"}, "127.0.0.1"},
      {"Forwarded without for=: the proxy", "127.0.0.1", fwd, {"proto=https"}, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trusted.client_address(ip::make_address(c.peer), c.header, c.values), c.client) << c.name;
  }
}

}  // namespace
