// terminal_line.cpp -- a terminal caller's line over any transport (see
// terminal_line.h).
//
// A TerminalLine is the Session of its channel and the TerminalIO of its
// dialogue; the transport's completion handlers keep it alive while it is
// connected, the board's session table while it holds the channel.
#include "host/server/terminal/terminal_line.h"

#include <chrono>

#include "host/server/board/board.h"
#include "host/server/terminal/telnet_codec.h"
#include "host/server/terminal/terminal_dialogue.h"
#include "host/server/text/dot_counter.h"
#include "host/server/text/utf8_text.h"
#include "host/server/text/word_wrap.h"

namespace host::server {
namespace {

constexpr std::string_view kBoardFull = "\nAll lines of the board are busy. Please call again later.\n";
constexpr std::string_view kAddressFull =
    "\nYour address holds as many of the board's lines as one address may. Log off on one of them, or call again "
    "later.\n";
constexpr std::string_view kIdle = "\nNothing was typed for too long. Goodbye.\n";
constexpr std::string_view kNoLogon = "\nYou did not log on in time. Goodbye.\n";
constexpr std::string_view kTooManyFromAddress =
    "\nToo many connections from your address have not logged on. Log on on one of them, or call again later.\n";
constexpr size_t kMaxQueuedBytes = 1 << 20;

class TerminalLine : public Session, public TerminalIO, public std::enable_shared_from_this<TerminalLine> {
 public:
  TerminalLine(Board& board, std::shared_ptr<LineTransport> transport)
      : board_(board),
        transport_(std::move(transport)),
        idle_(board.io()),
        logon_deadline_(board.io()),
        codec_(board.settings().max_line),
        address_(transport_->address()),
        connected_(std::chrono::steady_clock::now()) {}

  void begin() {
    const std::string caller = std::string(transport_->kind()) + " caller from " + address_;
    const int cap = board_.settings().unauthenticated_per_address;
    const auto waiting = board_.lines_not_logged_on().find(address_);
    if (cap > 0 && waiting != board_.lines_not_logged_on().end() && waiting->second >= cap) {
      board_.audit("REFUSED", caller + ": " + std::to_string(cap) + " connections from there have not logged on");
      write(kTooManyFromAddress);
      close();
      return;
    }
    logged_on(false);
    channel_ = board_.attach(shared_from_this(), address_);
    if (channel_ < 0) {
      if (channel_ == Board::kAddressFull)
        board_.audit("REFUSED", caller + ": the address holds " +
                                    std::to_string(board_.settings().channels_per_address) + " channels");
      write(channel_ == Board::kAddressFull ? kAddressFull : kBoardFull);
      close();
      return;
    }
    board_.audit("CONNECT", caller + " on channel " + std::to_string(channel_));
    dialogue_ = std::make_unique<TerminalDialogue>(board_, *this, channel_);
    send_raw(transport_->greeting());
    dialogue_->begin(transport_->take_logon());
    wait_for_typing();
    read();
  }

  // Session
  void show(std::string_view text) override {
    const std::string shown = dots_.render(text);
    if (shown.empty() || (dialogue_ && dialogue_->gather(shown))) return;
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
    std::string caller = std::string(transport_->kind()) + " from " + address_;
    if (!counted_) return caller;
    const auto connected =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - connected_);
    return caller + ", at the logon prompt for " + std::to_string(connected.count()) + " s";
  }
  bool board_closing() override {
    if (!dialogue_ || finished_) return false;
    dialogue_->board_closing();
    return true;
  }

  // TerminalIO
  // Every text the board sends is UTF-8: a byte that is not (mail stored in
  // another encoding) goes out as U+FFFD.
  // It is wrapped at word boundaries to the caller's window, whatever the
  // transport told the codec of its width (80 columns when it told none).
  void write(std::string_view text) override {
    wrap_.set_width(codec_.width());
    send_raw(transport_->encode(as_utf8(wrap_.wrap(text))));
  }
  void set_echo(bool on) override {
    echo_ = on;
    codec_.set_echo(on);
  }
  std::string address() const override { return address_; }
  int screen_height() const override { return codec_.height(); }
  int screen_width() const override { return codec_.width(); }
  // Counts the caller among his address's lines that have not logged on,
  // and gives him logon_time to log on, until he has.
  void logged_on(bool on) override {
    if (on == !counted_ || finished_) return;
    counted_ = !on;
    if (on) {
      count_not_logged_on(-1);
      logon_deadline_.cancel();
      return;
    }
    count_not_logged_on(+1);
    connected_ = std::chrono::steady_clock::now();
    wait_for_logon();
  }
  void close() override {
    if (closing_) return;
    closing_ = true;
    if ((gathered_.empty() && !writing_) || peer_gone_)
      asio::post(board_.io(), [self = shared_from_this()] { self->finish(); });
  }

 private:
  void read() {
    transport_->read([self = shared_from_this()](bool ok, std::string_view bytes) {
      if (!ok) return self->connection_lost();
      if (self->closing_) return;
      std::string reply;
      std::vector<std::string> lines;
      const std::string typed_before = self->codec_.partial_line();
      self->codec_.feed(bytes, &reply, &lines);
      if (!lines.empty()) self->wrap_.at_line_start();  // its echo ended the line on his screen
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

  void count_not_logged_on(int change) {
    auto& counts = board_.lines_not_logged_on();
    auto it = counts.try_emplace(address_, 0).first;
    it->second += change;
    if (it->second <= 0) counts.erase(it);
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

  // The caller hung up or the connection broke.  Lines he typed before are
  // still served in order (his logon, while its password is checked, and
  // what he typed after it); then the line is finished.
  void connection_lost() {
    if (peer_gone_ && !closing_) return;  // the dialogue is still at it
    if (!closing_ && !finished_ && dialogue_ && !dialogue_->end_of_input()) {
      peer_gone_ = true;
      return;
    }
    finish();
  }

  void send_raw(std::string bytes) {
    if (finished_ || overflowed_ || peer_gone_ || bytes.empty()) return;
    queued_bytes_ += bytes.size();
    if (queued_bytes_ > kMaxQueuedBytes) {
      // This may run inside a host call: the channel is given back later.
      overflowed_ = closing_ = true;
      board_.audit("DISCONNECT", "channel " + std::to_string(channel_) + " left its output unread");
      asio::post(board_.io(), [self = shared_from_this()] { self->finish(); });
      return;
    }
    gathered_ += bytes;
    if (flush_posted_ || writing_) return;
    flush_posted_ = true;
    asio::post(board_.io(), [self = shared_from_this()] {
      self->flush_posted_ = false;
      self->write_gathered();
    });
  }

  // Writes everything gathered so far in one send.
  void write_gathered() {
    if (finished_ || writing_ || gathered_.empty()) return;
    writing_ = true;
    in_flight_.swap(gathered_);
    transport_->write(in_flight_, [self = shared_from_this()](bool ok) {
      // finish() may have run while this write was in flight (the caller
      // hung up): there is nothing left to account for then.
      if (self->finished_) return;
      self->writing_ = false;
      if (!ok) return self->connection_lost();
      self->queued_bytes_ -= self->in_flight_.size();
      self->in_flight_.clear();
      if (!self->gathered_.empty()) return self->write_gathered();
      if (self->closing_) self->finish();
    });
  }

  // Closes the transport and gives the channel back (once).
  void finish() {
    if (finished_) return;
    finished_ = true;
    closing_ = true;
    gathered_.clear();
    queued_bytes_ = 0;
    idle_.cancel();
    logon_deadline_.cancel();
    if (counted_) count_not_logged_on(-1);
    counted_ = false;
    transport_->close();
    if (channel_ >= 0) {
      board_.audit("DISCONNECT", "channel " + std::to_string(channel_));
      board_.line_lost(channel_);
    }
  }

  Board& board_;
  std::shared_ptr<LineTransport> transport_;
  asio::steady_timer idle_;
  asio::steady_timer logon_deadline_;
  TelnetCodec codec_;
  std::string address_;
  std::chrono::steady_clock::time_point connected_;  // or back at the logon prompt
  bool counted_ = false;                             // counted in the board's lines_not_logged_on()
  DotCounter dots_;
  WordWrap wrap_{80};
  std::unique_ptr<TerminalDialogue> dialogue_;
  std::string gathered_;   // written at the next turn of the loop
  std::string in_flight_;  // being written
  bool writing_ = false;   // in_flight_ is being written
  bool flush_posted_ = false;
  size_t queued_bytes_ = 0;  // the bytes gathered and in flight
  int channel_ = -1;
  bool echo_ = true;
  bool closing_ = false;     // no more input; close once the queue is empty
  bool finished_ = false;    // the transport is closed
  bool overflowed_ = false;  // too much output unread: being cut off
  bool peer_gone_ = false;   // hung up while his typed lines are still served
};

}  // namespace

void start_terminal_line(Board& board, std::shared_ptr<LineTransport> transport) {
  std::make_shared<TerminalLine>(board, std::move(transport))->begin();
}

}  // namespace host::server
