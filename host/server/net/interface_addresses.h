// interface_addresses.h -- INTERNAL. The addresses callers can dial to
// reach a board, for the console's "telnet ADDRESS PORT" lines: a board
// listening on one address is reached there; one listening on every
// address (0.0.0.0, or :: which takes IPv4 callers too) is reached at the
// addresses of the machine's interfaces that are up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host::server {

// Whether LISTEN is a wildcard address: every IPv4 address (0.0.0.0) or
// every address (::).
bool listens_everywhere(std::string_view listen);

// The addresses a board listening on LISTEN is reached at: LISTEN itself,
// or for a wildcard the addresses of the interfaces that are up -- IPv4
// ones, and for :: IPv6 ones too (link-local ones left out: they need a
// zone to be dialed) -- the loopback ones last.  Never empty: a machine
// whose interfaces cannot be listed gives LISTEN.
std::vector<std::string> dialable_addresses(const std::string& listen);

// ADDRESS as it stands before ":port" in a URL: an IPv6 one in brackets.
std::string url_host(const std::string& address);

}  // namespace host::server
