// interface_addresses.cpp -- the machine's addresses for a board listening
// on every address (see interface_addresses.h).
#include "host/server/net/interface_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace host::server {
namespace {

// Turns the address a board listens on into the addresses to show to callers. A specific address
// is passed through; for a wildcard the system's interface list is walked, each usable address is
// turned into text, and duplicates are dropped. Found carries the loopback flag along with the
// text so that the list can be reordered afterwards.
struct Found {
  std::string text;
  bool loopback = false;
};

// The address of INTERFACE as text, when it is one a caller can dial.
bool dialable(const ifaddrs& interface, bool with_ipv6, Found* found) {
  // getifaddrs may list an interface without an address, so the pointer is tested before its
  // family is read.
  if (interface.ifa_addr == nullptr || (interface.ifa_flags & IFF_UP) == 0) return false;
  char text[INET6_ADDRSTRLEN] = {};
  found->loopback = (interface.ifa_flags & IFF_LOOPBACK) != 0;
  if (interface.ifa_addr->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(interface.ifa_addr);
    if (inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text) == nullptr) return false;
  } else if (interface.ifa_addr->sa_family == AF_INET6 && with_ipv6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(interface.ifa_addr);
    if (IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr)) return false;
    if (inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text) == nullptr) return false;
  } else {
    return false;
  }
  found->text = text;
  return true;
}

}  // namespace

bool listens_everywhere(std::string_view listen) { return listen == "0.0.0.0" || listen == "::"; }

std::vector<std::string> dialable_addresses(const std::string& listen) {
  if (!listens_everywhere(listen)) return {listen};
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return {listen};
  std::vector<Found> found;
  for (const ifaddrs* at = interfaces; at != nullptr; at = at->ifa_next) {
    Found one;
    if (dialable(*at, listen == "::", &one) &&
        std::ranges::none_of(found, [&one](const Found& f) { return f.text == one.text; }))
      found.push_back(one);
  }
  // The list can go now, as each Found holds its own copy of the text.
  freeifaddrs(interfaces);
  std::stable_partition(found.begin(), found.end(), [](const Found& f) { return !f.loopback; });
  std::vector<std::string> addresses;
  for (const Found& f : found) addresses.push_back(f.text);
  // Reached with nothing when no interface qualifies; the wildcard itself then keeps the result
  // from being empty.
  if (addresses.empty()) addresses.push_back(listen);
  return addresses;
}

std::string url_host(const std::string& address) {
  // A colon occurs in IPv6 text but not in IPv4 text, so it decides on the brackets.
  return address.find(':') == std::string::npos ? address : "[" + address + "]";
}

}  // namespace host::server
