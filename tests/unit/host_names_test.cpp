// web_host_names_test.cpp -- the names the web page answers to in Host and
// Origin: the board's own names with and without the default port, the
// address the client reached, a public name behind a proxy, any case; and
// the names it refuses.
#include "host/server/net/host_names.h"

#include <gtest/gtest.h>

namespace {

using host::server::HostNames;

// One row serves the Host and the Origin tables alike. The port, listen and public_name fields
// build the HostNames, while host and local_address go into the query. The host field holds the
// header value under test, which in the Origin table is a whole origin with its scheme. The name
// field only labels a failed expectation.
struct NameCase {
  const char* name;
  int port;
  const char* listen;
  const char* public_name;
  const char* host;
  const char* local_address;  // the board's address the client reached
  bool accepted;
};

// These rows use the constructor without its TLS argument, so a Host without a port means port 80.
// Plain "localhost" therefore passes on a board at port 80 and fails on one at 8080.
TEST(HostNames, HostHeader) {
  const NameCase cases[] = {
      {"loopback with port", 8080, "127.0.0.1", "", "127.0.0.1:8080", "127.0.0.1", true},
      {"localhost with port", 8080, "127.0.0.1", "", "localhost:8080", "127.0.0.1", true},
      {"upper-case name", 8080, "127.0.0.1", "", "LOCALHOST:8080", "127.0.0.1", true},
      {"IPv6 loopback", 8080, "::1", "", "[::1]:8080", "::1", true},
      {"default port left out", 80, "127.0.0.1", "", "localhost", "127.0.0.1", true},
      {"default port written", 80, "127.0.0.1", "", "localhost:80", "127.0.0.1", true},
      {"port left out on another port", 8080, "127.0.0.1", "", "localhost", "127.0.0.1", false},
      {"wrong port", 8080, "127.0.0.1", "", "localhost:8081", "127.0.0.1", false},
      {"configured listen address", 8080, "192.0.2.7", "", "192.0.2.7:8080", "192.0.2.7", true},
      {"wildcard reached by the machine's address", 8080, "0.0.0.0", "", "192.0.2.7:8080", "192.0.2.7", true},
      {"wildcard names nothing itself", 8080, "0.0.0.0", "", "0.0.0.0:8080", "192.0.2.7", false},
      {"an address not reached", 8080, "0.0.0.0", "", "192.0.2.8:8080", "192.0.2.7", false},
      {"public name without port", 8080, "127.0.0.1", "board.example.org", "Board.Example.org", "127.0.0.1", true},
      {"public name with its port", 8080, "127.0.0.1", "board.example.org:8443", "board.example.org:8443", "127.0.0.1",
       true},
      {"public name on another port", 8080, "127.0.0.1", "board.example.org", "board.example.org:8080", "127.0.0.1",
       false},
      {"foreign name", 8080, "127.0.0.1", "", "evil.example:8080", "127.0.0.1", false},
      {"foreign name resolving to the board", 80, "0.0.0.0", "", "rebound.example", "127.0.0.1", false},
      {"empty", 8080, "127.0.0.1", "", "", "127.0.0.1", false},
      {"bad port", 8080, "127.0.0.1", "", "localhost:80x", "127.0.0.1", false},
      {"port alone", 8080, "127.0.0.1", "", ":8080", "127.0.0.1", false},
      {"user information", 8080, "127.0.0.1", "", "user@localhost:8080", "127.0.0.1", false},
  };
  for (const NameCase& c : cases) {
    // Port, listen address and public name are fixed at construction, so each row needs its own
    // object. The local address is given per query because under a wildcard it can differ from one
    // connection to the next.
    HostNames names(c.port, c.listen, c.public_name);
    EXPECT_EQ(names.accepts_host(c.host, c.local_address), c.accepted) << c.name;
  }
}

// On the HTTPS port a Host without a port names 443.
TEST(HostNames, HostHeaderOverTls) {
  // The port 80 row mirrors the accepted one in the plain table: here "localhost" means
  // localhost:443, which a board on port 80 does not answer to.
  const NameCase cases[] = {
      {"default port left out", 443, "127.0.0.1", "", "localhost", "127.0.0.1", true},
      {"default port written", 443, "127.0.0.1", "", "localhost:443", "127.0.0.1", true},
      {"http's default is not https's", 80, "127.0.0.1", "", "localhost", "127.0.0.1", false},
      {"own port", 8443, "127.0.0.1", "", "127.0.0.1:8443", "127.0.0.1", true},
      {"port left out on another port", 8443, "127.0.0.1", "", "127.0.0.1", "127.0.0.1", false},
  };
  for (const NameCase& c : cases) {
    // The fourth argument turns on TLS, which moves the default port from 80 to 443.
    HostNames names(c.port, c.listen, c.public_name, true);
    EXPECT_EQ(names.accepts_host(c.host, c.local_address), c.accepted) << c.name;
  }
}

TEST(HostNames, OriginHeader) {
  const NameCase cases[] = {
      {"own page", 8080, "127.0.0.1", "", "http://127.0.0.1:8080", "127.0.0.1", true},
      {"own page, any case", 8080, "127.0.0.1", "", "http://LocalHost:8080", "127.0.0.1", true},
      {"own page on the default port", 80, "127.0.0.1", "", "http://localhost", "127.0.0.1", true},
      {"public page over https", 8080, "127.0.0.1", "board.example.org", "https://board.example.org", "127.0.0.1",
       true},
      {"public page over http", 8080, "127.0.0.1", "board.example.org", "http://board.example.org", "127.0.0.1", true},
      {"https default port is not the board's", 8080, "127.0.0.1", "", "https://localhost", "127.0.0.1", false},
      {"foreign page", 8080, "127.0.0.1", "", "http://evil.example", "127.0.0.1", false},
      {"opaque origin", 8080, "127.0.0.1", "", "null", "127.0.0.1", false},
      {"other scheme", 8080, "127.0.0.1", "", "ftp://localhost:8080", "127.0.0.1", false},
      {"path after the name", 8080, "127.0.0.1", "", "http://localhost:8080/", "127.0.0.1", false},
  };
  for (const NameCase& c : cases) {
    HostNames names(c.port, c.listen, c.public_name);
    EXPECT_EQ(names.accepts_origin(c.host, c.local_address), c.accepted) << c.name;
  }
}

// The check is static and looks at the form alone, so a configured name can be tested before any
// HostNames is built. A port is optional, but zero is refused, as are a scheme and a space.
TEST(HostNames, PublicNameForm) {
  EXPECT_TRUE(HostNames::is_authority("board.example.org"));
  EXPECT_TRUE(HostNames::is_authority("board.example.org:8443"));
  EXPECT_TRUE(HostNames::is_authority("[2001:db8::1]:443"));
  EXPECT_FALSE(HostNames::is_authority("https://board.example.org"));
  EXPECT_FALSE(HostNames::is_authority("board.example.org:0"));
  EXPECT_FALSE(HostNames::is_authority("board example"));
}

}  // namespace
