// web_connection.cpp -- reading, routing and answering the requests of one
// HTTP connection on the board's loop.
#include "host/server/web/web_connection.h"

#include <boost/beast/websocket/rfc6455.hpp>

#include <string>
#include <utility>
#include <vector>

namespace host::server::web {
namespace {

// Whether EC says that the request broke HTTP's rules, rather than that the
// connection ended or its time ran out.
bool is_parse_error(const error_code& ec) {
  return ec.category() == make_error_code(http::error::bad_method).category() && ec != http::error::end_of_stream &&
         ec != http::error::partial_message;
}

}  // namespace

Connection::Connection(asio::ip::tcp::socket socket, ConnectionTimes times, Forwarding forwarding, Router router,
                       Upgrader upgrader, std::function<void()> on_close)
    : stream_(std::move(socket)),
      buffer_(kMaxHeadBytes + kMaxBodyBytes),
      times_(times),
      forwarding_(forwarding),
      router_(std::move(router)),
      upgrader_(std::move(upgrader)),
      on_close_(std::move(on_close)) {
  error_code ec;
  asio::ip::tcp::endpoint remote = stream_.socket().remote_endpoint(ec);
  if (!ec) peer_ = remote.address();
  request_.remote_address = TrustedProxies::address_text(peer_);
  asio::ip::tcp::endpoint local = stream_.socket().local_endpoint(ec);
  if (!ec) request_.local_address = TrustedProxies::address_text(local.address());
}

Connection::~Connection() {
  if (on_close_) on_close_();
}

void Connection::close() {
  error_code ignored;
  stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  stream_.close();
}

void Connection::read_head() {
  parser_.emplace();
  parser_->header_limit(kMaxHeadBytes);
  parser_->body_limit(kMaxBodyBytes);
  stream_.expires_after(times_.head);
  http::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](const error_code& ec, size_t) {
    if (ec) {
      is_parse_error(ec) ? self->fail(parse_failure(ec)) : self->close();
      return;
    }
    if (auto error = check_request_head(self->parser_->get(), &self->request_.path)) {
      self->fail(*error);
      return;
    }
    self->request_.remote_address = self->client_address();
    if (boost::beast::websocket::is_upgrade(self->parser_->get())) {
      self->upgrade();
      return;
    }
    self->read_body();
  });
}

std::string Connection::client_address() const {
  const RequestMessage& head = parser_->get();
  const std::string_view name = forwarding_.header == ProxyHeader::forwarded ? "Forwarded" : "X-Forwarded-For";
  std::vector<std::string_view> values;
  for (auto [it, end] = head.equal_range(name); it != end; ++it) values.push_back(it->value());
  return forwarding_.proxies->client_address(peer_, forwarding_.header, values);
}

void Connection::read_body() {
  if (parser_->is_done()) {
    answer();
    return;
  }
  stream_.expires_after(times_.body);
  http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](const error_code& ec, size_t) {
    if (ec) {
      is_parse_error(ec) ? self->fail(parse_failure(ec)) : self->close();
      return;
    }
    self->answer();
  });
}

void Connection::upgrade() {
  // A WebSocket client waits for the answer before it sends a frame.
  if (!parser_->is_done() || buffer_.size() != 0) {
    fail({400, "A WebSocket request has no body, and nothing may follow it before the answer."});
    return;
  }
  request_.message = parser_->release();
  stream_.expires_never();
  HttpResponse refusal;
  Takeover takeover = upgrader_(request_, &refusal);
  if (!takeover) {
    send(refusal, false, false);
    return;
  }
  takeover(std::move(stream_), std::exchange(on_close_, nullptr));
}

void Connection::answer() {
  request_.message = parser_->release();
  stream_.expires_never();
  router_(request_, [self = shared_from_this()](const HttpResponse& response) {
    const bool keep_open = self->request_.message.keep_alive() && response.status < 400;
    self->send(response, keep_open, self->request_.message.method() == http::verb::head);
  });
}

void Connection::fail(const HttpError& error) { send(text_response(error.status, error.text), false, false); }

void Connection::send(const HttpResponse& response, bool keep_open, bool head_only) {
  response_ = to_message(response, keep_open, head_only);
  stream_.expires_after(times_.body);
  http::async_write(stream_, response_, [self = shared_from_this(), keep_open](const error_code& ec, size_t) {
    if (ec || !keep_open) {
      self->close();
      return;
    }
    self->read_head();
  });
}

}  // namespace host::server::web
