// trusted_proxies.h -- INTERNAL. The proxies in front of the board whose
// word it takes for the client's address: the `trusted_proxies` setting and
// the reading of X-Forwarded-For and Forwarded.
//
// A request from any other peer keeps the peer's address, whatever headers it
// sends: those headers are the client's own words.  From a trusted proxy the
// client is the rightmost entry of the header that is not itself a trusted
// proxy -- each proxy appends the address it was reached from, so entries to
// the left of that one are whatever the client chose to send.  When every
// entry is a trusted proxy the leftmost is taken.  When the header is
// missing, or the entry reached is no address (Forwarded's "unknown", an
// obfuscated name, garbage), the nearest trusted proxy is the client: the
// peer itself, or the last trusted entry read.
#pragma once

#include <boost/asio/ip/address.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/status.h"

namespace host::server {

// Which header the trusted proxies write the client's address into.
enum class ProxyHeader { x_forwarded_for, forwarded };

class TrustedProxies {
 public:
  // No proxy is trusted.
  TrustedProxies() = default;

  // Reads TEXT, addresses and CIDR ranges ("10.0.0.0/8", "::1", "fd00::/8")
  // separated by commas or blanks, into *OUT.  Returns an error naming the
  // first entry that is neither; *OUT is then unchanged.
  static Status parse(std::string_view text, TrustedProxies* out);

  bool empty() const { return ranges_.empty(); }
  // Returns whether ADDRESS lies in one of the ranges (an IPv4 address
  // reached through an IPv6 socket counts as the IPv4 address).
  bool contains(const boost::asio::ip::address& address) const;

  // Returns the client's address, as text, of a request from PEER that
  // carried VALUES, the values of every HEADER header in the order received
  // (several headers read as one list, joined by commas).
  std::string client_address(const boost::asio::ip::address& peer, ProxyHeader header,
                             const std::vector<std::string_view>& values) const;

  // The address as the board writes it: an IPv4 address reached through an
  // IPv6 socket written as IPv4.
  static std::string address_text(const boost::asio::ip::address& address);

 private:
  struct Range {
    std::array<uint8_t, 16> bytes{};  // an IPv4 range as IPv4-mapped IPv6
    int prefix = 0;                   // leading bits that must match
  };
  std::vector<Range> ranges_;
};

}  // namespace host::server
