// web_connection.cpp -- reading, routing and answering the requests of one
// HTTP connection on the board's loop.
#include "host/server/web/web_connection.h"

#include <boost/beast/websocket/rfc6455.hpp>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace host::server::web {
namespace {

// Whether EC says that the request broke HTTP's rules, rather than that the
// connection ended or its time ran out.
bool is_parse_error(const error_code& ec) {
  // Beast's own errors share one category, so timeouts and socket errors, which belong to others,
  // already fail the first test. The two exceptions are in Beast's category but mean that the peer
  // closed, before a request or halfway through one, so nobody is left to read a 400.
  return ec.category() == make_error_code(http::error::bad_method).category() && ec != http::error::end_of_stream &&
         ec != http::error::partial_message;
}

}  // namespace

// Callers must hold the object in a shared_ptr, since every asynchronous step calls
// shared_from_this(); the pending handler is what keeps the connection alive between steps. The
// buffer can never grow past 8192 + 4096 = 12288 bytes, one largest head plus one largest body.
template <class Stream>
Connection<Stream>::Connection(Stream stream, ConnectionTimes times, Forwarding forwarding, bool https_proxy,
                               Router router, Upgrader upgrader, std::function<void()> on_close)
    : stream_(std::move(stream)),
      buffer_(kMaxHeadBytes + kMaxBodyBytes),
      times_(times),
      forwarding_(forwarding),
      router_(std::move(router)),
      upgrader_(std::move(upgrader)),
      on_close_(std::move(on_close)) {
  error_code ec;
  asio::ip::tcp::socket& socket = boost::beast::get_lowest_layer(stream_).socket();
  // A peer may already have gone, so the error-code overloads are used; on failure peer_ stays a
  // default address instead of the constructor throwing.
  asio::ip::tcp::endpoint remote = socket.remote_endpoint(ec);
  if (!ec) peer_ = remote.address();
  request_.remote_address = TrustedProxies::address_text(peer_);
  asio::ip::tcp::endpoint local = socket.local_endpoint(ec);
  if (!ec) request_.local_address = TrustedProxies::address_text(local.address());
  // The stream type settles this for TLS at compile time; for a plain stream the https_proxy
  // setting decides.
  request_.https = std::is_same_v<Stream, TlsStream> || https_proxy;
}

template <class Stream>
Connection<Stream>::~Connection() {
  // After a takeover on_close_ is null here, because upgrade() moved it out, so the callback is
  // not run a second time.
  if (on_close_) on_close_();
}

template <class Stream>
void Connection<Stream>::close() {
  error_code ignored;
  // The result is ignored because the peer may have disconnected first, which leaves nothing more
  // to do.
  boost::beast::get_lowest_layer(stream_).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  boost::beast::get_lowest_layer(stream_).close();
}

template <class Stream>
void Connection<Stream>::read_head() {
  // A Beast parser handles a single message, so each request gets a new one with its limits set
  // again. buffer_ is kept, as it may already hold the first bytes of the next request.
  parser_.emplace();
  parser_->header_limit(kMaxHeadBytes);
  parser_->body_limit(kMaxBodyBytes);
  boost::beast::get_lowest_layer(stream_).expires_after(times_.head);
  http::async_read_header(stream_, buffer_, *parser_, [self = this->shared_from_this()](const error_code& ec, size_t) {
    if (ec) {
      is_parse_error(ec) ? self->fail(parse_failure(ec)) : self->close();
      return;
    }
    // The path is stored only when the head passes. A refused head leaves its body unread, which
    // is why fail() closes instead of reading on: those bytes would be taken for the next request.
    if (auto error = check_request_head(self->parser_->get(), &self->request_.path)) {
      self->fail(*error);
      return;
    }
    // Worked out anew for each request, since a proxy may send requests of different clients over
    // one connection. It reads the parser's message, so it has to come before upgrade() or
    // answer() releases it.
    self->request_.remote_address = self->client_address();
    if (boost::beast::websocket::is_upgrade(self->parser_->get())) {
      self->upgrade();
      return;
    }
    self->read_body();
  });
}

template <class Stream>
std::string Connection<Stream>::client_address() const {
  const RequestMessage& head = parser_->get();
  const std::string_view name = forwarding_.header == ProxyHeader::forwarded ? "Forwarded" : "X-Forwarded-For";
  std::vector<std::string_view> values;
  // A header may be repeated, so the values of all its lines are gathered in the order received.
  // The views point into the parser's message and are used only during this call.
  for (auto [it, end] = head.equal_range(name); it != end; ++it) values.push_back(it->value());
  return forwarding_.proxies->client_address(peer_, forwarding_.header, values);
}

template <class Stream>
void Connection<Stream>::read_body() {
  // A request without a body is complete once its head is parsed, so no further read is started
  // and no new time limit is set.
  if (parser_->is_done()) {
    answer();
    return;
  }
  boost::beast::get_lowest_layer(stream_).expires_after(times_.body);
  http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](const error_code& ec, size_t) {
    if (ec) {
      is_parse_error(ec) ? self->fail(parse_failure(ec)) : self->close();
      return;
    }
    self->answer();
  });
}

template <class Stream>
void Connection<Stream>::upgrade() {
  // A WebSocket client waits for the answer before it sends a frame.
  if (!parser_->is_done() || buffer_.size() != 0) {
    fail({400, "A WebSocket request has no body, and nothing may follow it before the answer."});
    return;
  }
  request_.message = parser_->release();
  // The limit set for the head would otherwise still be running on the stream when its new owner
  // receives it.
  boost::beast::get_lowest_layer(stream_).expires_never();
  HttpResponse refusal;
  Takeover takeover = upgrader_(request_, &refusal);
  if (!takeover) {
    send(refusal, false, false);
    return;
  }
  // Moves both the stream and the close callback out, so nothing here may touch stream_
  // afterwards. With no handler pending, this object ends once the caller's reference to it goes.
  takeover(AnyStream(std::move(stream_)), std::exchange(on_close_, nullptr));
}

template <class Stream>
void Connection<Stream>::answer() {
  request_.message = parser_->release();
  // The reply may come much later, and waiting for it must not count against the client's time.
  boost::beast::get_lowest_layer(stream_).expires_never();
  // The reply holds a reference to the connection, so the connection lives until the reply has
  // been called or dropped. No read is pending meanwhile, hence request_ still describes this
  // request when the lambda looks at it.
  router_(request_, [self = this->shared_from_this()](const HttpResponse& response) {
    // Any status from 400 up ends the connection, even when the client asked to keep it.
    const bool keep_open = self->request_.message.keep_alive() && response.status < 400;
    self->send(response, keep_open, self->request_.message.method() == http::verb::head);
  });
}

template <class Stream>
void Connection<Stream>::fail(const HttpError& error) {
  send(text_response(error.status, error.text), false, false);
}

template <class Stream>
void Connection<Stream>::send(const HttpResponse& response, bool keep_open, bool head_only) {
  // Kept in a member because async_write only refers to the message, which must last until the
  // handler runs.
  response_ = to_message(response, {.keep_alive = keep_open, .head_only = head_only, .https = request_.https});
  boost::beast::get_lowest_layer(stream_).expires_after(times_.body);
  http::async_write(stream_, response_, [self = this->shared_from_this(), keep_open](const error_code& ec, size_t) {
    if (ec || !keep_open) {
      self->close();
      return;
    }
    self->read_head();
  });
}

template class Connection<PlainStream>;
// The member functions are defined in this source file, so these two instantiations are the ones
// other files can link to; another stream type needs its own line.
template class Connection<TlsStream>;

}  // namespace host::server::web
