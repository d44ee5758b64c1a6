// trusted_proxies.cpp -- the trusted proxies and the client's address they
// forward (see trusted_proxies.h).
#include "host/server/net/trusted_proxies.h"

#include <charconv>
#include <optional>

namespace host::server {
namespace {

namespace ip = boost::asio::ip;

// Reads the list of proxy ranges and uses it to find the client's address in forwarding headers.
// Every address is compared as 16 IPv6 bytes, with IPv4 mapped into them, so one prefix comparison
// serves both families. For a request, the header values are split into nodes, which are then
// walked from the last one back for as long as they lie in a range.
constexpr int kV4MappedBits = 96;  // the ::ffff:0:0/96 prefix of mapped IPv4

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// ADDRESS as IPv6 bytes, an IPv4 address IPv4-mapped.
std::array<uint8_t, 16> v6_bytes(const ip::address& address) {
  if (address.is_v4()) return ip::make_address_v6(ip::v4_mapped, address.to_v4()).to_bytes();
  return address.to_v6().to_bytes();
}

std::optional<ip::address> parse_address(std::string_view text) {
  boost::system::error_code ec;
  ip::address address = ip::make_address(std::string(text), ec);
  if (ec) return std::nullopt;
  return address;
}

// An entry of a forwarding header: an address, optionally with a port
// ("192.0.2.1:4711", "[2001:db8::1]:4711", "[2001:db8::1]"), or a bare IPv6
// address as X-Forwarded-For writes it.
std::optional<ip::address> parse_node(std::string_view node) {
  // In a Forwarded header a node with a colon or brackets is written in quotes, which are no part
  // of the address.
  if (node.size() >= 2 && node.front() == '"' && node.back() == '"') node = node.substr(1, node.size() - 2);
  if (!node.empty() && node.front() == '[') {
    size_t close = node.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = node.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return std::nullopt;
    return parse_address(node.substr(1, close - 1));
  }
  // The whole text is tried first, because the colons of a bare IPv6 address would look like a
  // port separator. After that only a single colon is accepted, with an IPv4 address before it.
  if (std::optional<ip::address> bare = parse_address(node)) return bare;
  size_t colon = node.find(':');
  if (colon == std::string_view::npos || node.find(':', colon + 1) != std::string_view::npos) return std::nullopt;
  std::optional<ip::address> v4 = parse_address(node.substr(0, colon));
  if (!v4 || !v4->is_v4()) return std::nullopt;
  return v4;
}

// The value of the for= parameter of one Forwarded element ("for=1.2.3.4;
// proto=https"), or empty when it has none.
std::string_view forwarded_for(std::string_view element) {
  while (!element.empty()) {
    size_t semi = element.find(';');
    std::string_view pair = trim(element.substr(0, semi));
    element = semi == std::string_view::npos ? std::string_view() : element.substr(semi + 1);
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = trim(pair.substr(0, eq));
    // Setting bit 0x20 folds ASCII capitals to small letters, so "For" and "FOR" match too.
    if (name.size() == 3 && (name[0] | 0x20) == 'f' && (name[1] | 0x20) == 'o' && (name[2] | 0x20) == 'r') {
      return trim(pair.substr(eq + 1));
    }
  }
  return {};
}

// The entries of the headers' VALUES in order, each the node it names.
std::vector<std::string_view> entries(ProxyHeader header, const std::vector<std::string_view>& values) {
  // The views point into the caller's header values, which must outlive the result.
  std::vector<std::string_view> out;
  for (std::string_view value : values) {
    while (!value.empty()) {
      size_t comma = value.find(',');
      std::string_view entry = trim(value.substr(0, comma));
      value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
      if (header == ProxyHeader::forwarded) entry = forwarded_for(entry);
      // An element without for= is still added, as an empty node. It then ends the walk in
      // client_address instead of being passed over in favour of entries further left.
      out.push_back(entry);
    }
  }
  return out;
}

}  // namespace

Status TrustedProxies::parse(std::string_view text, TrustedProxies* out) {
  // Filled apart from *out, so that an error halfway through the list leaves the caller's ranges
  // as they were.
  TrustedProxies parsed;
  while (!text.empty()) {
    size_t end = text.find_first_of(", \t");
    std::string_view entry = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // A comma followed by a blank gives an empty entry between the two separators, which is no
    // error.
    if (entry.empty()) continue;
    size_t slash = entry.find('/');
    std::optional<ip::address> address = parse_address(entry.substr(0, slash));
    if (!address) return Status::Error("'" + std::string(entry) + "' is not an address or an address/prefix");
    const int bits = address->is_v4() ? 32 : 128;
    int prefix = bits;
    if (slash != std::string_view::npos) {
      std::string_view digits = entry.substr(slash + 1);
      auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
      if (ec != std::errc() || ptr != digits.data() + digits.size() || digits.empty() || prefix < 0 || prefix > bits) {
        return Status::Error("'" + std::string(entry) + "' has a bad prefix length");
      }
    }
    parsed.ranges_.push_back({v6_bytes(*address), address->is_v4() ? prefix + kV4MappedBits : prefix});
  }
  *out = std::move(parsed);
  return Status::Ok();
}

bool TrustedProxies::contains(const ip::address& address) const {
  const std::array<uint8_t, 16> bytes = v6_bytes(address);
  for (const Range& range : ranges_) {
    int left = range.prefix;
    size_t i = 0;
    for (; left >= 8; ++i, left -= 8) {
      if (bytes[i] != range.bytes[i]) break;
    }
    // Eight or more bits left means that the loop broke off at a differing byte.
    if (left >= 8) continue;
    const auto mask = static_cast<uint8_t>(0xff00 >> left);
    // The test for zero must come first: after a prefix of 128, i is 16, one past the last byte.
    if (left == 0 || (bytes[i] & mask) == (range.bytes[i] & mask)) return true;
  }
  return false;
}

std::string TrustedProxies::client_address(const ip::address& peer, ProxyHeader header,
                                           const std::vector<std::string_view>& values) const {
  if (!contains(peer)) return address_text(peer);
  std::vector<std::string_view> nodes = entries(header, values);
  ip::address client = peer;
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    std::optional<ip::address> address = parse_node(*it);
    if (!address) break;
    client = *address;
    if (!contains(client)) break;
  }
  return address_text(client);
}

std::string TrustedProxies::address_text(const ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return ip::make_address_v4(ip::v4_mapped, address.to_v6()).to_string();
  }
  return address.to_string();
}

}  // namespace host::server
