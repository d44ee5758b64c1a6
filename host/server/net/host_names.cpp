// host_names.cpp -- the Host and Origin checks of the web page (see
// host_names.h).
#include "host/server/net/host_names.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace host::server {
namespace {

// Splits a Host or Origin value into a lower-case name and an optional port, and compares both
// with the names the board goes by. The constructor settles those names once, and the checks only
// read them. Both checks run through parse_authority and accepts; they differ in the port assumed
// when none is written, which follows the board's own TLS setting for Host and the scheme in the
// value for Origin.
constexpr int kHttpPort = 80;
constexpr int kHttpsPort = 443;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool is_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_';
}

bool is_wildcard(std::string_view address) { return address == "0.0.0.0" || address == "::" || address.empty(); }

}  // namespace

// The names are kept as parse_authority yields them, lower case and without brackets, so plain
// equality is enough later. An empty or malformed public name leaves public_name_ unset, and then
// only the board's own names match.
HostNames::HostNames(int port, std::string_view listen_address, std::string_view public_name, bool tls)
    : port_(port),
      host_default_port_(tls ? kHttpsPort : kHttpPort),
      own_names_{"localhost", "127.0.0.1", "::1"},
      public_name_(parse_authority(public_name)) {
  if (!is_wildcard(listen_address)) own_names_.push_back(lower(listen_address));
}

std::optional<HostNames::Authority> HostNames::parse_authority(std::string_view text) {
  Authority authority;
  std::string_view rest;
  if (text.starts_with('[')) {
    size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view address = text.substr(1, close - 1);
    bool ipv6_chars = std::all_of(address.begin(), address.end(), [](char c) {
      return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
    });
    if (address.empty() || !ipv6_chars) return std::nullopt;
    authority.name = lower(address);
    rest = text.substr(close + 1);
  } else {
    // An IPv6 address without brackets does not get through: "::1" has an empty name before its
    // first colon, and "fe80::1" leaves "::1", which is no port.
    size_t colon = text.find(':');
    std::string_view name = text.substr(0, colon);
    if (name.empty() || !std::all_of(name.begin(), name.end(), is_name_char)) return std::nullopt;
    authority.name = lower(name);
    rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
  }
  if (rest.empty()) return authority;
  if (rest.front() != ':' || rest.size() == 1) return std::nullopt;
  int port = 0;
  const char* end = rest.data() + rest.size();
  auto [ptr, ec] = std::from_chars(rest.data() + 1, end, port);
  // from_chars stops at the first character that is no digit and accepts a minus sign, so "80x" is
  // caught by the end test and "-1" by the range.
  if (ec != std::errc() || ptr != end || port < 1 || port > 65535) return std::nullopt;
  authority.port = port;
  return authority;
}

bool HostNames::is_authority(std::string_view text) { return parse_authority(text).has_value(); }

bool HostNames::accepts(const Authority& authority, int default_port, std::string_view local_address) const {
  int port = authority.port.value_or(default_port);
  if (public_name_ && authority.name == public_name_->name && port == public_name_->port.value_or(default_port)) {
    return true;
  }
  if (port != port_) return false;
  return std::ranges::find(own_names_, authority.name) != own_names_.end() ||
         (!local_address.empty() && authority.name == lower(local_address));
}

bool HostNames::accepts_host(std::string_view host, std::string_view local_address) const {
  std::optional<Authority> authority = parse_authority(host);
  return authority && accepts(*authority, host_default_port_, local_address);
}

// An origin without either scheme, such as "null", is refused. So is one with a path, since '/' is
// neither a name character nor part of a port.
bool HostNames::accepts_origin(std::string_view origin, std::string_view local_address) const {
  int default_port = 0;
  if (origin.starts_with("http://")) {
    default_port = kHttpPort;
    origin.remove_prefix(7);
  } else if (origin.starts_with("https://")) {
    default_port = kHttpsPort;
    origin.remove_prefix(8);
  } else {
    return false;
  }
  std::optional<Authority> authority = parse_authority(origin);
  return authority && accepts(*authority, default_port, local_address);
}

}  // namespace host::server
