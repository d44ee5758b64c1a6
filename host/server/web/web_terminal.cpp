// web_terminal.cpp -- the browser terminal's WebSocket as the transport of
// a terminal line (see web_terminal.h).
#include "host/server/web/web_terminal.h"

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <memory>

#include "host/server/board/board.h"
#include "host/server/terminal/telnet_codec.h"
#include "host/server/terminal/terminal_line.h"
#include "host/server/text/utf8_text.h"

namespace host::server {
namespace {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

constexpr size_t kMaxFrameBytes = 16 * 1024;  // what a page sends in one frame
constexpr size_t kWindowFrameBytes = 4;

// The window size frame (columns then rows, 16 bits each, high byte first)
// as the subnegotiation the codec reads.
std::string window_size_as_naws(std::string_view frame) {
  const auto byte = [frame](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(frame[i])); };
  return TelnetCodec::window_size(byte(0) << 8 | byte(1), byte(2) << 8 | byte(3));
}

// STREAM: the connection under the WebSocket, web::PlainStream or
// web::TlsStream.
template <class Stream>
class WebSocketTransport : public LineTransport, public std::enable_shared_from_this<WebSocketTransport<Stream>> {
 public:
  WebSocketTransport(Stream stream, std::string address, std::function<void()> on_close)
      : socket_(std::move(stream)), address_(std::move(address)), on_close_(std::move(on_close)) {}
  ~WebSocketTransport() override { on_close_(); }

  // Answers the handshake within HANDSHAKE_TIME, then opens the line.
  void accept(Board& board, const web::RequestMessage& request, std::chrono::milliseconds handshake_time) {
    websocket::stream_base::timeout timeout = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeout.handshake_timeout = handshake_time;
    timeout.idle_timeout = websocket::stream_base::none();  // the line has its own idle limit
    socket_.set_option(timeout);
    socket_.read_message_max(kMaxFrameBytes);
    socket_.async_accept(request, [&board, self = this->shared_from_this()](const error_code& ec) {
      if (!ec) start_terminal_line(board, self);
    });
  }

  // Ends the TCP connection; what waits on it completes as failed.
  void drop() {
    error_code ignored;
    beast::get_lowest_layer(socket_).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(socket_).close();
  }

  std::string_view kind() const override { return "browser terminal"; }
  std::string address() const override { return address_; }
  std::string greeting() const override { return {}; }
  std::string encode(std::string_view text) const override { return TelnetCodec::with_crlf(text); }
  void read(std::function<void(bool, std::string_view)> got) override {
    incoming_.clear();
    socket_.async_read(incoming_,
                       [self = this->shared_from_this(), got = std::move(got)](const error_code& ec, size_t) {
                         if (ec) return got(false, {});
                         const std::string frame = beast::buffers_to_string(self->incoming_.data());
                         if (self->socket_.got_text()) return got(true, frame);
                         got(true, frame.size() == kWindowFrameBytes ? window_size_as_naws(frame) : std::string());
                       });
  }
  void write(const std::string& bytes, std::function<void(bool)> done) override {
    outgoing_ = as_utf8(bytes);
    socket_.text(true);
    writing_ = true;
    socket_.async_write(asio::buffer(outgoing_),
                        [self = this->shared_from_this(), done = std::move(done)](const error_code& ec, size_t) {
                          self->writing_ = false;
                          done(!ec);
                        });
  }
  // A caller who reads what is sent gets a closing handshake, bounded by
  // the handshake time; one who leaves a write hanging (output unread) has
  // his connection closed at once, so that it stops counting at once.
  void close() override {
    if (closed_) return;
    closed_ = true;
    if (writing_) return drop();
    socket_.async_close(websocket::close_code::normal,
                        [self = this->shared_from_this()](const error_code&) { self->drop(); });
  }

 private:
  websocket::stream<Stream> socket_;
  std::string address_;
  std::function<void()> on_close_;
  beast::flat_buffer incoming_;
  std::string outgoing_;  // the frame being written
  bool writing_ = false;  // outgoing_ is being written
  bool closed_ = false;
};

}  // namespace

void start_web_terminal(Board& board, web::AnyStream stream, const web::RequestMessage& request, std::string address,
                        std::function<void()> on_close) {
  std::visit(
      [&](auto& connection) {
        using Stream = std::decay_t<decltype(connection)>;
        auto transport = std::make_shared<WebSocketTransport<Stream>>(std::move(connection), std::move(address),
                                                                      std::move(on_close));
        transport->accept(board, request, board.settings().http_body_time);
      },
      stream);
}

}  // namespace host::server
