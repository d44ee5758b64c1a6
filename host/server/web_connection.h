// web_connection.h -- INTERNAL. One HTTP connection of the web client:
// reads requests within the size limits and a time limit, hands each to a
// router, and writes the answers back, keeping the connection open between
// requests when the client asks for it.
#pragma once

#include <asio.hpp>

#include <functional>
#include <memory>

#include "host/server/web_http.h"

namespace host::server::web {

using Router = std::function<HttpResponse(const HttpRequest&)>;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // ROUTER must outlive the connection; ON_CLOSE is called once when the
  // connection ends.
  Connection(asio::ip::tcp::socket socket, Router router, std::function<void()> on_close);
  ~Connection();
  void start() { read_head(); }

 private:
  // Reads up to the blank line that ends a request head and parses it.
  void read_head();
  // Reads the rest of REQUEST's body (some may be buffered already).
  void read_body(HttpRequest request);
  // Routes REQUEST and sends the answer.
  void answer(const HttpRequest& request);
  // Writes BYTES; then reads the next request when KEEP_OPEN, else closes.
  void send(std::string bytes, bool keep_open);
  // Answers a request that broke the rules and closes the connection.
  void fail(const HttpError& error);
  // Closes the connection unless the next step ends within kRequestTime.
  void arm_deadline();
  void close();

  asio::ip::tcp::socket socket_;
  asio::streambuf buffer_;
  asio::steady_timer deadline_;
  Router router_;
  std::function<void()> on_close_;
};

}  // namespace host::server::web
