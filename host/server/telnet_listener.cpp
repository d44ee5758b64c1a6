// telnet_listener.cpp -- the telnet acceptor and one connection per caller.
//
// A TelnetConnection is the Session of its channel.  It reads bytes, lets
// the codec turn them into lines and hands each line to the dialogue; what
// the engine sends to the channel is written at once.  Writes are queued and
// go out one at a time; a hang-up closes the socket only once the queue is
// empty, so the last text (a goodbye, an alert) always arrives.  The channel
// is given back to the board (detach) after the socket closed, from a
// completion handler, never from inside a host call.
//
// Limits keep a caller from holding a channel or memory for nothing: a
// caller who types nothing for the board's idle_limit is hung up, so is one
// who has not logged on within its logon_time of connecting (typing or not),
// one who leaves more than kMaxQueuedBytes of output unread is cut off, and
// an address may hold at most unauthenticated_per_address connections that
// have not logged on.
#include "host/server/telnet_listener.h"

#include <deque>
#include <map>
#include <memory>

#include "host/server/accept_pacing.h"
#include "host/server/board.h"
#include "host/server/dot_counter.h"
#include "host/server/telnet_codec.h"
#include "host/server/telnet_session.h"

namespace host::server {
namespace {

using asio::ip::tcp;

constexpr std::string_view kBoardFull = "\r\nAll lines of the board are busy. Please call again later.\r\n";
constexpr std::string_view kIdle = "\nNothing was typed for too long. Goodbye.\n";
constexpr std::string_view kNoLogon = "\nYou did not log on in time. Goodbye.\n";
constexpr std::string_view kTooManyFromAddress =
    "\r\nToo many connections from your address have not logged on. Log on on one of them, or call again later.\r\n";
constexpr size_t kMaxQueuedBytes = 1 << 20;

// The telnet connections of each address that have not logged on.
using UnauthenticatedCounts = std::map<std::string, int, std::less<>>;

class TelnetConnection : public Session, public TerminalIO, public std::enable_shared_from_this<TelnetConnection> {
 public:
  TelnetConnection(Board& board, tcp::socket socket, std::shared_ptr<UnauthenticatedCounts> unauthenticated)
      : board_(board),
        socket_(std::move(socket)),
        idle_(board.io()),
        logon_deadline_(board.io()),
        codec_(board.settings().max_line),
        unauthenticated_(std::move(unauthenticated)),
        connected_(std::chrono::steady_clock::now()) {
    error_code ec;
    const tcp::endpoint peer = socket_.remote_endpoint(ec);
    address_ = ec ? "unknown" : peer.address().to_string();
  }

  void begin() {
    const int cap = board_.settings().unauthenticated_per_address;
    if (cap > 0 && (*unauthenticated_)[address_] >= cap) {
      board_.audit("REFUSED", "telnet caller from " + address_ + ": " + std::to_string(cap) +
                                  " connections from there have not logged on");
      send_raw(std::string(kTooManyFromAddress));
      close();
      return;
    }
    logged_on(false);
    channel_ = board_.attach(shared_from_this());
    if (channel_ < 0) {
      send_raw(std::string(kBoardFull));
      close();
      return;
    }
    board_.audit("CONNECT", "telnet caller from " + address_ + " on channel " + std::to_string(channel_));
    dialogue_ = std::make_unique<TerminalSession>(board_, *this, channel_);
    send_raw(TelnetCodec::greeting());
    dialogue_->begin();
    wait_for_typing();
    read();
  }

  // Session
  void show(std::string_view text) override {
    const std::string shown = dots_.render(text);
    if (shown.empty()) return;
    write(shown);
    if (!codec_.partial_line().empty() && echo_) send_raw(codec_.partial_line());
  }
  void hang_up() override {
    if (dialogue_) dialogue_->hung_up();
    close();
  }
  void relogged() override {
    if (dialogue_) dialogue_->relogged();
  }
  void exited_module() override {
    if (dialogue_) dialogue_->exited_module();
  }
  std::string describe() const override {
    if (!counted_) return "telnet from " + address_;
    const auto connected = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - connected_);
    return "telnet from " + address_ + ", at the logon prompt for " + std::to_string(connected.count()) + " s";
  }
  bool board_closing() override {
    if (!dialogue_ || finished_) return false;
    dialogue_->board_closing();
    return true;
  }

  // TerminalIO
  void write(std::string_view text) override { send_raw(TelnetCodec::to_network(text)); }
  void set_echo(bool on) override {
    echo_ = on;
    codec_.set_echo(on);
  }
  std::string address() const override { return address_; }
  int screen_height() const override { return codec_.height(); }
  int screen_width() const override { return codec_.width(); }
  // Counts the caller among his address's connections that have not logged
  // on, and gives him logon_time to log on, until he has.
  void logged_on(bool on) override {
    if (on == !counted_ || finished_) return;
    counted_ = !on;
    if (on) {
      count_unauthenticated(-1);
      logon_deadline_.cancel();
      return;
    }
    count_unauthenticated(+1);
    connected_ = std::chrono::steady_clock::now();
    wait_for_logon();
  }
  void close() override {
    if (closing_) return;
    closing_ = true;
    if (queue_.empty()) asio::post(board_.io(), [self = shared_from_this()] { self->finish(); });
  }

 private:
  void read() {
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](error_code ec, size_t n) {
      if (ec) return self->finish();
      if (self->closing_) return;
      std::string reply;
      std::vector<std::string> lines;
      const std::string typed_before = self->codec_.partial_line();
      self->codec_.feed(std::string_view(self->buffer_, n), &reply, &lines);
      // Option traffic alone does not count as typing.
      if (!lines.empty() || self->codec_.partial_line() != typed_before) self->wait_for_typing();
      if (!reply.empty()) self->send_raw(reply);
      for (const std::string& line : lines) {
        if (self->closing_ || self->dialogue_->closed()) break;
        self->dialogue_->line(line);
      }
      if (!self->closing_) self->read();
    });
  }

  // (Re)starts the idle clock: the caller is hung up unless he types within
  // the board's idle_limit (never when it is zero).
  void wait_for_typing() {
    const auto limit = board_.settings().idle_limit;
    if (limit.count() == 0) return;
    idle_.expires_after(limit);
    idle_.async_wait([self = shared_from_this()](error_code ec) {
      if (ec || self->closing_) return;
      self->board_.audit("IDLE", "channel " + std::to_string(self->channel_) + " hung up: nothing typed");
      self->write(kIdle);
      self->dialogue_->hung_up();
    });
  }

  void count_unauthenticated(int change) {
    auto it = unauthenticated_->try_emplace(address_, 0).first;
    it->second += change;
    if (it->second <= 0) unauthenticated_->erase(it);
  }

  // Hangs the caller up unless he logs on within the board's logon_time
  // (never when it is zero).
  void wait_for_logon() {
    const auto limit = board_.settings().logon_time;
    if (limit.count() == 0) return;
    logon_deadline_.expires_after(limit);
    logon_deadline_.async_wait([self = shared_from_this()](error_code ec) {
      if (ec || self->closing_ || !self->counted_) return;
      self->board_.audit("LOGON TIME", "channel " + std::to_string(self->channel_) + " hung up: no logon from " +
                                           self->address_ + " in time");
      self->write(kNoLogon);
      if (self->dialogue_) self->dialogue_->hung_up();
      self->close();
    });
  }

  void send_raw(std::string bytes) {
    if (finished_ || overflowed_ || bytes.empty()) return;
    queued_bytes_ += bytes.size();
    if (queued_bytes_ > kMaxQueuedBytes) {
      // This may run inside a host call: the channel is given back later.
      overflowed_ = closing_ = true;
      board_.audit("DISCONNECT", "channel " + std::to_string(channel_) + " left its output unread");
      asio::post(board_.io(), [self = shared_from_this()] { self->finish(); });
      return;
    }
    queue_.push_back(std::move(bytes));
    if (queue_.size() == 1) write_next();
  }

  void write_next() {
    asio::async_write(socket_, asio::buffer(queue_.front()), [self = shared_from_this()](error_code ec, size_t) {
      // finish() may have emptied the queue while this write was in flight
      // (the caller hung up): there is nothing left to pop then.
      if (ec || self->finished_) return self->finish();
      self->queued_bytes_ -= self->queue_.front().size();
      self->queue_.pop_front();
      if (!self->queue_.empty()) return self->write_next();
      if (self->closing_) self->finish();
    });
  }

  // Closes the socket and gives the channel back (once).
  void finish() {
    if (finished_) return;
    finished_ = true;
    closing_ = true;
    queue_.clear();
    queued_bytes_ = 0;
    idle_.cancel();
    logon_deadline_.cancel();
    if (counted_) count_unauthenticated(-1);
    counted_ = false;
    error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    if (channel_ >= 0) {
      board_.audit("DISCONNECT", "channel " + std::to_string(channel_));
      board_.detach(channel_);
    }
  }

  Board& board_;
  tcp::socket socket_;
  asio::steady_timer idle_;
  asio::steady_timer logon_deadline_;
  TelnetCodec codec_;
  std::shared_ptr<UnauthenticatedCounts> unauthenticated_;
  std::string address_;
  std::chrono::steady_clock::time_point connected_;  // or back at the logon prompt
  bool counted_ = false;   // counted in unauthenticated_: not logged on
  DotCounter dots_;
  std::unique_ptr<TerminalSession> dialogue_;
  std::deque<std::string> queue_;
  size_t queued_bytes_ = 0;  // the bytes in queue_
  char buffer_[1024];
  int channel_ = -1;
  bool echo_ = true;
  bool closing_ = false;   // no more input; close once the queue is empty
  bool finished_ = false;  // the socket is closed
  bool overflowed_ = false;  // too much output unread: being cut off
};

void accept_next(Board& board, std::shared_ptr<tcp::acceptor> acceptor,
                 std::shared_ptr<UnauthenticatedCounts> unauthenticated) {
  acceptor->async_accept([&board, acceptor, unauthenticated](error_code ec, tcp::socket socket) {
    if (!acceptor->is_open()) return;
    // Answers go out as several small writes; without no_delay each one
    // after the first waits for the caller's delayed acknowledgement.
    if (!ec) socket.set_option(tcp::no_delay(true), ec);
    if (!ec) std::make_shared<TelnetConnection>(board, std::move(socket), unauthenticated)->begin();
    accept_again(board.io(), ec, [&board, acceptor, unauthenticated] { accept_next(board, acceptor, unauthenticated); });
  });
}

}  // namespace

Status start_telnet_listener(Board& board) {
  const BoardSettings& settings = board.settings();
  if (settings.telnet_port == 0) return Status::Ok();
  error_code ec;
  const asio::ip::address address = asio::ip::make_address(settings.listen_address, ec);
  if (ec) return Status::Error("bad listen address '" + settings.listen_address + "'");
  auto acceptor = std::make_shared<tcp::acceptor>(board.io());
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(settings.telnet_port));
  acceptor->open(endpoint.protocol(), ec);
  if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor->bind(endpoint, ec);
  if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return Status::Error("cannot listen on telnet port " + std::to_string(settings.telnet_port) + ": " + ec.message());
  accept_next(board, acceptor, std::make_shared<UnauthenticatedCounts>());
  return Status::Ok();
}

}  // namespace host::server
