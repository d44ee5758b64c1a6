// web_connection.cpp -- reading, routing and answering the requests of one
// HTTP connection on the board's loop.
#include "host/server/web_connection.h"

#include <chrono>

namespace host::server::web {
namespace {
// Drives one connection as a cycle of asynchronous steps: read_head, read_body, answer, send, and
// back to read_head while the connection stays open. The steps share one buffer, which may already
// hold bytes of the body or of the next request, and one deadline timer. Each pending handler owns
// a shared pointer to the connection, so it is destroyed, and on_close_ runs, once close() has
// made the last of them complete.
constexpr auto kRequestTime = std::chrono::seconds(20);  // to receive one request
}  // namespace

Connection::Connection(asio::ip::tcp::socket socket, Router router, std::function<void()> on_close)
    : socket_(std::move(socket)),
      buffer_(kMaxHeadBytes + kMaxBodyBytes),
      deadline_(socket_.get_executor()),
      router_(std::move(router)),
      on_close_(std::move(on_close)) {}

// The callback is invoked unconditionally, so it must hold a callable; an empty std::function
// would throw out of the destructor and end the program.
Connection::~Connection() { on_close_(); }

void Connection::arm_deadline() {
  // Setting a new expiry cancels the previous wait, whose handler then sees an error and does
  // nothing. Only the latest deadline can close the connection.
  deadline_.expires_after(kRequestTime);
  deadline_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
    if (!ec) self->close();
  });
}

void Connection::close() {
  asio::error_code ignored;
  deadline_.cancel();
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
}

void Connection::read_head() {
  // This limit covers the head and the body together, since read_body does not arm it again. It
  // also bounds how long a kept-open connection may sit idle.
  arm_deadline();
  asio::async_read_until(socket_, buffer_, "\r\n\r\n",
                         [self = shared_from_this()](const asio::error_code& ec, size_t length) {
                           // The buffer has a fixed maximum size, and not_found means it filled up
                           // without a blank line in it.
                           if (ec == asio::error::not_found) {
                             self->fail(HttpError{431, "The request head is too large."});
                             return;
                           }
                           if (ec) {
                             self->close();
                             return;
                           }
                           // The view covers just the head, though the buffer may hold more. It
                           // points into the buffer, so consume() has to wait until parsing has
                           // copied what it needs into the request.
                           std::string_view data(static_cast<const char*>(self->buffer_.data().data()), length);
                           HttpRequest request;
                           std::optional<HttpError> error = parse_request_head(data, request);
                           self->buffer_.consume(length);
                           if (error) {
                             self->fail(*error);
                             return;
                           }
                           self->read_body(std::move(request));
                         });
}

void Connection::read_body(HttpRequest request) {
  size_t have = buffer_.size();
  if (have >= request.content_length) {
    request.body.assign(static_cast<const char*>(buffer_.data().data()), request.content_length);
    buffer_.consume(request.content_length);
    answer(request);
    return;
  }
  // Asks for exactly the missing bytes, so nothing of a following request is read here. With 100
  // bytes announced and 30 buffered it reads 70, and the second call to read_body then takes the
  // branch above.
  asio::async_read(socket_, buffer_, asio::transfer_exactly(request.content_length - have),
                   [self = shared_from_this(), request = std::move(request)](const asio::error_code& ec,
                                                                             size_t) mutable {
                     if (ec) {
                       self->close();
                       return;
                     }
                     self->read_body(std::move(request));
                   });
}

void Connection::answer(const HttpRequest& request) {
  deadline_.cancel();
  HttpResponse response = router_(request);
  // An error status closes the connection even if the client asked to keep it.
  bool keep_open = request.keep_alive() && response.status < 400;
  send(serialize(response, keep_open, request.method == "HEAD"), keep_open);
}

void Connection::fail(const HttpError& error) {
  send(serialize(text_response(error.status, error.text), false, false), false);
}

void Connection::send(std::string bytes, bool keep_open) {
  // The bytes must stay in place until the write completes, so the handler shares their ownership.
  auto data = std::make_shared<std::string>(std::move(bytes));
  arm_deadline();
  asio::async_write(socket_, asio::buffer(*data),
                    [self = shared_from_this(), data, keep_open](const asio::error_code& ec, size_t) {
                      if (ec || !keep_open) {
                        self->close();
                        return;
                      }
                      self->read_head();
                    });
}

}  // namespace host::server::web
