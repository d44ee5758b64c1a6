// telnet_listener.cpp -- the telnet acceptor, and the socket that carries
// each telnet caller's terminal line (terminal_line.h).
#include "host/server/terminal/telnet_listener.h"

#include <array>
#include <memory>

#include "host/server/board/board.h"
#include "host/server/net/accept_pacing.h"
#include "host/server/terminal/telnet_codec.h"
#include "host/server/terminal/terminal_line.h"

namespace host::server {
namespace {

using asio::ip::tcp;

// A telnet connection: its bytes are the codec's as they are.
class TelnetTransport : public LineTransport, public std::enable_shared_from_this<TelnetTransport> {
 public:
  explicit TelnetTransport(tcp::socket socket) : socket_(std::move(socket)) {
    // The error_code overload keeps a peer that has already gone from throwing here; the line then
    // carries the address "unknown".
    error_code ec;
    const tcp::endpoint peer = socket_.remote_endpoint(ec);
    address_ = ec ? "unknown" : peer.address().to_string();
  }

  std::string_view kind() const override { return "telnet"; }
  std::string address() const override { return address_; }
  std::string greeting() const override { return TelnetCodec::greeting(); }
  std::string encode(std::string_view text) const override { return TelnetCodec::to_network(text); }
  void read(std::function<void(bool, std::string_view)> got) override {
    // The handler holds a shared_ptr to the transport, so buffer_ outlives the read even when
    // nobody else keeps the object. The view handed to got points into buffer_ and holds good only
    // until the next read overwrites it; a failed read, end of stream included, gives false and an
    // empty view.
    socket_.async_read_some(asio::buffer(buffer_),
                            [self = shared_from_this(), got = std::move(got)](error_code ec, size_t n) {
                              got(!ec, std::string_view(self->buffer_.data(), ec ? 0 : n));
                            });
  }
  void write(const std::string& bytes, std::function<void(bool)> done) override {
    // asio::buffer only refers to the bytes, so the caller must keep the string alive and
    // unchanged until done runs. async_write goes on through partial sends: done(true) means that
    // all the bytes were handed to the socket.
    asio::async_write(socket_, asio::buffer(bytes),
                      [self = shared_from_this(), done = std::move(done)](error_code ec, size_t) { done(!ec); });
  }
  void close() override {
    // Shutdown reports an error when the peer has already disconnected, which does not matter
    // here. Closing makes a pending read or write complete with an error, so its callback still
    // runs.
    error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

 private:
  tcp::socket socket_;
  std::string address_;
  std::array<char, 1024> buffer_;
};

// Takes one connection, then arms itself again through accept_again(). The pending handler owns
// the acceptor by shared_ptr, so it lives on after start_telnet_listener() has returned.
void accept_next(Board& board, std::shared_ptr<tcp::acceptor> acceptor) {
  acceptor->async_accept([&board, acceptor](error_code ec, tcp::socket socket) {
    // Closing the acceptor completes the pending accept with an error; returning here ends the
    // chain instead of arming it again.
    if (!acceptor->is_open()) return;
    // Answers go out as several small writes; without no_delay each one
    // after the first waits for the caller's delayed acknowledgement.
    if (!ec) socket.set_option(tcp::no_delay(true), ec);
    if (!ec) start_terminal_line(board, std::make_shared<TelnetTransport>(std::move(socket)));
    accept_again(board.io(), ec, [&board, acceptor] { accept_next(board, acceptor); });
  });
}

}  // namespace

Status start_telnet_listener(Board& board) {
  const BoardSettings& settings = board.settings();
  if (settings.telnet_port == 0) return Status::Ok();
  error_code ec;
  // make_address() takes a numeric IPv4 or IPv6 address and looks up no host names, so a name such
  // as "localhost" is an error here.
  const asio::ip::address address = asio::ip::make_address(settings.listen_address, ec);
  if (ec) return Status::Error("bad listen address '" + settings.listen_address + "'");
  auto acceptor = std::make_shared<tcp::acceptor>(board.io());
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(settings.telnet_port));
  // Each step runs only if the one before succeeded, so ec keeps the first failure for the message
  // below. reuse_address has to be set before bind to have an effect; on many systems it lets a
  // restarted board bind while old connections linger.
  acceptor->open(endpoint.protocol(), ec);
  if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor->bind(endpoint, ec);
  if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec)
    return Status::Error("cannot listen on telnet port " + std::to_string(settings.telnet_port) + ": " + ec.message());
  accept_next(board, acceptor);
  return Status::Ok();
}

}  // namespace host::server
