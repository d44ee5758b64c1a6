// web_connection.h -- INTERNAL. One HTTP connection of the web client on
// Boost.Beast: reads each request within the size limits and the time
// limits, hands it to a router, and writes the answer back, keeping the
// connection open between requests when the client asks for it.
//
// The head of a request must arrive within ConnectionTimes::head of the
// moment the board waits for it (right after the connection opened or the
// last answer went out), its body within ConnectionTimes::body after that,
// and an answer must be taken within ConnectionTimes::body; a connection that
// misses a limit is closed, however it trickles its bytes.  Each request's
// client address is the peer's, or the one a trusted proxy forwarded.  The
// head is read
// and checked apart from the body, so an endpoint that takes the connection
// over (an upgrade to another protocol) can be handed the stream and the
// parsed head where read_head() has checked it: a request that asks for a
// WebSocket goes to the Upgrader, which takes the stream or refuses.
//
// A connection is plain HTTP (PlainStream) or HTTPS (TlsStream, its TLS
// handshake made before it is handed here).  The answers of a connection
// the caller sees as https -- over TLS, or plain behind a proxy that ends
// TLS (https_proxy) -- carry HSTS and Secure cookies (to_message).
#pragma once

#include <boost/beast/core.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "host/server/net/trusted_proxies.h"

#include "host/server/net/net.h"
#include "host/server/web/web_http.h"

namespace host::server::web {

// Sends the answer to a request: once, at once or later (a log-on answers
// once its password has been checked); the connection reads nothing more
// until then.
using Reply = std::function<void(const HttpResponse&)>;
using Router = std::function<void(const HttpRequest&, const Reply&)>;

using PlainStream = boost::beast::tcp_stream;
using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;
using AnyStream = std::variant<PlainStream, TlsStream>;

// Takes over a connection that becomes a WebSocket: STREAM is the
// connection, ON_CLOSE what to call once it has ended.
using Takeover = std::function<void(AnyStream stream, std::function<void()> on_close)>;
// Decides on a request that asks to become a WebSocket (its head checked):
// returns what takes the connection over, or nothing and sets *REFUSAL to
// the answer to give instead.
using Upgrader = std::function<Takeover(const HttpRequest& request, HttpResponse* refusal)>;

struct ConnectionTimes {
  std::chrono::milliseconds head;  // to receive a request's head
  std::chrono::milliseconds body;  // to receive its body, to send an answer
};

// Whose forwarding header names the client of a request (its
// remote_address): PROXIES, which must outlive the connection, in HEADER.
struct Forwarding {
  const TrustedProxies* proxies;
  ProxyHeader header;
};

// STREAM is PlainStream or TlsStream.
template <class Stream>
class Connection : public std::enable_shared_from_this<Connection<Stream>> {
 public:
  // ROUTER and UPGRADER must outlive the connection; ON_CLOSE is called once
  // when the connection ends (by the takeover, when it was taken over).
  // HTTPS_PROXY: a plain connection comes through a proxy that serves the
  // page over https.
  Connection(Stream stream, ConnectionTimes times, Forwarding forwarding, bool https_proxy, Router router,
             Upgrader upgrader, std::function<void()> on_close);
  ~Connection();
  void start() { read_head(); }

 private:
  // Reads a request head, up to the blank line that ends it, and checks it.
  void read_head();
  // The client's address of the request whose head was just read.
  std::string client_address() const;
  // Reads the request's body, when it has one, then answers it.
  void read_body();
  // Hands the connection of a WebSocket request to the upgrader's takeover,
  // or answers its refusal.
  void upgrade();
  // Routes the request read and sends the answer.
  void answer();
  // Writes RESPONSE; then reads the next request when KEEP_OPEN, else closes.
  void send(const HttpResponse& response, bool keep_open, bool head_only);
  // Answers a request that broke the rules and closes the connection.
  void fail(const HttpError& error);
  void close();

  Stream stream_;
  boost::beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  HttpRequest request_;
  ResponseMessage response_;
  ConnectionTimes times_;
  Forwarding forwarding_;
  asio::ip::address peer_;  // the other end of the connection
  Router router_;
  Upgrader upgrader_;
  std::function<void()> on_close_;
};

}  // namespace host::server::web
