// host_names.h -- INTERNAL. The names the board's web page answers to:
// the Host and Origin checks that keep other sites' pages (and names made to
// resolve to the board, DNS rebinding) from using the API.
//
// A request may name the board by its listen address, "localhost",
// "127.0.0.1", "[::1]", the address the client actually reached (a board
// listening on 0.0.0.0 is reached by the machine's addresses), each with the
// board's port -- or without a port when that is the scheme's default -- and
// by its public name, the name a proxy in front of the board shows it under.
// Names compare case-insensitively.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::server {

class HostNames {
 public:
  // PORT: the port the page listens on.  LISTEN_ADDRESS: the address it
  // listens on (a wildcard address names nothing).  PUBLIC_NAME: "name" or
  // "name:port" a proxy shows the board under (no port: the scheme's
  // default), or empty.  TLS: the port serves https (a Host header without
  // a port names 443, not 80).
  HostNames(int port, std::string_view listen_address, std::string_view public_name, bool tls = false);

  // Returns whether HOST, a Host header, names the board.  LOCAL_ADDRESS is
  // the board's address the request reached.
  bool accepts_host(std::string_view host, std::string_view local_address) const;
  // Returns whether ORIGIN, an Origin header ("http://name:port"), is the
  // board's own page.
  bool accepts_origin(std::string_view origin, std::string_view local_address) const;

  // Returns whether TEXT is a name (a host name or an IP address, an IPv6
  // one in brackets), optionally with ":port": the form of public_name.
  static bool is_authority(std::string_view text);

 private:
  struct Authority {
    std::string name;  // lower case, an IPv6 address without brackets
    std::optional<int> port;
  };
  static std::optional<Authority> parse_authority(std::string_view text);
  // Returns whether AUTHORITY, whose port is DEFAULT_PORT when it names none,
  // is one of the board's names.
  bool accepts(const Authority& authority, int default_port, std::string_view local_address) const;

  int port_;
  int host_default_port_;  // of a Host header that names no port
  std::vector<std::string> own_names_;
  std::optional<Authority> public_name_;
};

}  // namespace host::server
