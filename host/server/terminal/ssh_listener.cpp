// ssh_listener.cpp -- the SSH acceptor, and the libssh session that carries
// each SSH caller's terminal line (see ssh_listener.h).
#include "host/server/terminal/ssh_listener.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "host/api/host_services.h"
#include "host/server/board/board.h"
#include "host/server/net/accept_pacing.h"
#include "host/server/terminal/ssh_host_key.h"
#include "host/server/terminal/telnet_codec.h"
#include "host/server/terminal/terminal_line.h"

namespace host::server {
namespace {

using asio::ip::tcp;

constexpr auto kSetupTime = std::chrono::seconds(30);
constexpr int kMaxAuthRequests = 10;
constexpr int kMaxSettingUp = 64;
constexpr std::string_view kRefused = "SSH REFUSED";

// What the connections of one SSH port share.
struct SshPort {
  SshPort(Board& b, ssh_bind bound) : board(b), bind(bound, ssh_bind_free) {}
  Board& board;
  std::unique_ptr<ssh_bind_struct, decltype(&ssh_bind_free)> bind;
  // Connections that have not reached their shell, by address and in all.
  std::map<std::string, int, std::less<>> setting_up;
  int setting_up_total = 0;
};

class SshConnection : public LineTransport, public std::enable_shared_from_this<SshConnection> {
 public:
  SshConnection(std::shared_ptr<SshPort> port, tcp::socket socket, std::string address)
      : port_(std::move(port)),
        socket_(std::move(socket)),
        address_(std::move(address)),
        deadline_(port_->board.io()),
        session_(ssh_new()) {
    ++port_->setting_up[address_];
    ++port_->setting_up_total;
  }

  ~SshConnection() override {
    stop_counting();
    if (event_ != nullptr) {
      ssh_event_remove_session(event_, session_);
      ssh_event_free(event_);
    }
    if (session_ != nullptr) ssh_free(session_);
  }

  // Hands the socket to libssh and begins the key exchange.
  void start() {
    if (session_ == nullptr) return refuse("no SSH session could be made");
    const int fd = ::dup(socket_.native_handle());
    if (fd < 0) return refuse("no descriptor for the session");
    if (ssh_bind_accept_fd(port_->bind.get(), session_, fd) != SSH_OK) {
      if (ssh_get_fd(session_) != fd) ::close(fd);
      return refuse(std::string("cannot begin the session: ") + ssh_get_error(port_->bind.get()));
    }
    ssh_set_blocking(session_, 0);
    ssh_set_auth_methods(session_, SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_INTERACTIVE);
    ssh_callbacks_init(&server_callbacks_);
    server_callbacks_.userdata = this;
    server_callbacks_.auth_password_function = &SshConnection::on_password;
    server_callbacks_.auth_none_function = &SshConnection::on_none;
    server_callbacks_.channel_open_request_session_function = &SshConnection::on_session_channel;
    ssh_set_server_callbacks(session_, &server_callbacks_);
    ssh_set_message_callback(session_, &SshConnection::on_message, this);
    deadline_.expires_after(kSetupTime);
    deadline_.async_wait([self = shared_from_this()](error_code ec) {
      if (!ec && self->phase_ != Phase::shell) self->refuse("no shell within the time allowed");
    });
    pump();
  }

  // LineTransport
  std::string_view kind() const override { return "ssh"; }
  std::string address() const override { return address_; }
  std::string greeting() const override { return {}; }
  std::string encode(std::string_view text) const override { return TelnetCodec::with_crlf(text); }
  void read(std::function<void(bool, std::string_view)> got) override {
    got_ = std::move(got);
    pump_soon();
  }
  void write(const std::string& bytes, std::function<void(bool)> done) override {
    out_ = bytes;
    out_at_ = 0;
    done_ = std::move(done);
    pump_soon();
  }
  void close() override {
    if (phase_ == Phase::ended) return;
    if (channel_ != nullptr && ssh_channel_is_open(channel_) != 0) {
      ssh_channel_request_send_exit_status(channel_, 0);
      ssh_channel_send_eof(channel_);
      ssh_channel_close(channel_);
    }
    ssh_disconnect(session_);
    end();
  }
  GivenLogon take_logon() override { return std::exchange(logon_, {}); }

 private:
  enum class Phase { key_exchange, authentication, setup, shell, ended };

  // libssh's callbacks: USERDATA is the connection, which the pump that
  // runs them keeps alive.
  static SshConnection& of(void* userdata) { return *static_cast<SshConnection*>(userdata); }

  static int on_password(ssh_session, const char* user, const char* password, void* userdata) {
    return of(userdata).authenticated(user, password);
  }

  static int on_none(ssh_session, const char* user, void* userdata) {
    SshConnection& self = of(userdata);
    if (!self.may_authenticate()) return SSH_AUTH_DENIED;
    if (sameas(user, "new") == 0) return SSH_AUTH_DENIED;
    return self.authenticated(user, "");
  }

  // Keyboard-interactive authentication (one prompt, the password), and
  // every request no callback took: refused (returns 1).
  static int on_message(ssh_session session, ssh_message message, void* userdata) {
    SshConnection& self = of(userdata);
    if (ssh_message_type(message) != SSH_REQUEST_AUTH) return 1;
    if (!self.may_authenticate() || ssh_message_subtype(message) != SSH_AUTH_METHOD_INTERACTIVE) return 1;
    if (ssh_message_auth_kbdint_is_response(message) == 0) {
      const char* user = ssh_message_auth_user(message);
      self.interactive_user_ = user == nullptr ? "" : user;
      const char* prompts[] = {"Password: "};
      char echo[] = {0};
      ssh_message_auth_interactive_request(message, "", "", 1, prompts, echo);
      return 0;
    }
    const char* answer =
        ssh_userauth_kbdint_getnanswers(session) == 1 ? ssh_userauth_kbdint_getanswer(session, 0) : nullptr;
    if (answer == nullptr) return 1;
    self.authenticated(self.interactive_user_.c_str(), answer);
    ssh_message_auth_reply_success(message, 0);
    return 0;
  }

  static ssh_channel on_session_channel(ssh_session session, void* userdata) {
    SshConnection& self = of(userdata);
    if (self.phase_ != Phase::setup || self.channel_ != nullptr) return nullptr;
    self.channel_ = ssh_channel_new(session);
    if (self.channel_ == nullptr) return nullptr;
    ssh_callbacks_init(&self.channel_callbacks_);
    self.channel_callbacks_.userdata = &self;
    self.channel_callbacks_.channel_pty_request_function = &SshConnection::on_pty;
    self.channel_callbacks_.channel_pty_window_change_function = &SshConnection::on_window_change;
    self.channel_callbacks_.channel_shell_request_function = &SshConnection::on_shell;
    self.channel_callbacks_.channel_exec_request_function = &SshConnection::on_exec;
    self.channel_callbacks_.channel_subsystem_request_function = &SshConnection::on_subsystem;
    ssh_set_channel_callbacks(self.channel_, &self.channel_callbacks_);
    return self.channel_;
  }

  static int on_pty(ssh_session, ssh_channel, const char*, int width, int height, int, int, void* userdata) {
    SshConnection& self = of(userdata);
    if (self.phase_ != Phase::setup || self.pty_) return 1;
    self.pty_ = true;
    self.window_changed(width, height);
    return 0;
  }

  static int on_window_change(ssh_session, ssh_channel, int width, int height, int, int, void* userdata) {
    of(userdata).window_changed(width, height);
    return 0;
  }

  static int on_shell(ssh_session, ssh_channel, void* userdata) {
    SshConnection& self = of(userdata);
    if (self.phase_ != Phase::setup || !self.pty_) return 1;
    self.phase_ = Phase::shell;
    self.stop_counting();
    self.deadline_.cancel();
    asio::post(self.port_->board.io(),
               [connection = self.shared_from_this()] { start_terminal_line(connection->port_->board, connection); });
    return 0;
  }

  static int on_exec(ssh_session, ssh_channel, const char*, void*) { return 1; }
  static int on_subsystem(ssh_session, ssh_channel, const char*, void*) { return 1; }

  // Counts an authentication request; false once there were too many (the
  // connection is then ended after this turn).
  bool may_authenticate() {
    if (phase_ != Phase::authentication) return false;
    if (++auth_requests_ <= kMaxAuthRequests) return true;
    refusal_ = "too many authentication requests";
    return false;
  }

  // The caller gave USER and PASSWORD: the line logs him on with them.
  int authenticated(const char* user, const char* password) {
    if (phase_ != Phase::authentication) return SSH_AUTH_DENIED;
    logon_ = {user == nullptr ? "" : user, password == nullptr ? "" : password};
    phase_ = Phase::setup;
    return SSH_AUTH_SUCCESS;
  }

  void window_changed(int width, int height) {
    if (width <= 0 || height <= 0) return;
    window_ += TelnetCodec::window_size(static_cast<unsigned>(std::min(width, 0xFFFF)),
                                        static_cast<unsigned>(std::min(height, 0xFFFF)));
    pump_soon();
  }

  void pump_soon() {
    if (pump_posted_ || phase_ == Phase::ended) return;
    pump_posted_ = true;
    asio::post(port_->board.io(), [self = shared_from_this()] {
      self->pump_posted_ = false;
      self->pump();
    });
  }

  // Lets libssh take what the socket holds and send what waits, hands the
  // caller's bytes to the line and its output to libssh, then waits for
  // the socket.
  void pump() {
    if (phase_ == Phase::ended) return;
    if (phase_ == Phase::key_exchange) {
      const int rc = ssh_handle_key_exchange(session_);
      if (rc == SSH_AGAIN) return wait_for_socket();
      if (rc != SSH_OK) return refuse(std::string("key exchange failed: ") + ssh_get_error(session_));
      phase_ = Phase::authentication;
      event_ = ssh_event_new();
      if (event_ == nullptr || ssh_event_add_session(event_, session_) != SSH_OK)
        return refuse("no event for the session");
    }
    if (ssh_event_dopoll(event_, 0) == SSH_ERROR) return lost();
    if (!refusal_.empty()) return refuse(refusal_);
    if (phase_ == Phase::shell) {
      send_output();
      if (phase_ == Phase::ended) return;
      deliver_input();
      if (phase_ == Phase::ended) return;
    }
    const bool gone =
        (ssh_get_status(session_) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0 ||
        (channel_ != nullptr && (ssh_channel_is_closed(channel_) != 0 || ssh_channel_is_eof(channel_) != 0));
    if (gone && window_.empty()) return lost();
    if (phase_ == Phase::shell) complete_write();
    wait_for_socket();
  }

  // Gives libssh as much of the output being written as the caller's
  // window takes; the write is done once libssh has sent it all.
  void send_output() {
    while (done_ && out_at_ < out_.size()) {
      const size_t room = std::min<size_t>(ssh_channel_window_size(channel_), out_.size() - out_at_);
      if (room == 0) break;
      const int written = ssh_channel_write(channel_, out_.data() + out_at_, static_cast<uint32_t>(room));
      if (written == SSH_ERROR) return lost();
      if (written <= 0) break;
      out_at_ += static_cast<size_t>(written);
    }
    complete_write();
  }

  // The write is done once libssh has taken all of it and sent it on.
  void complete_write() {
    if (!done_ || out_at_ < out_.size() || (ssh_get_poll_flags(session_) & SSH_WRITE_PENDING) != 0) return;
    out_.clear();
    asio::post(port_->board.io(), [done = std::exchange(done_, nullptr)] { done(true); });
  }

  // Hands the line what the caller sent, when it waits for it: a window
  // size first, then the channel's data.
  void deliver_input() {
    if (!got_) return;
    if (!window_.empty()) {
      const std::string bytes = std::exchange(window_, {});
      return std::exchange(got_, nullptr)(true, bytes);
    }
    const int n = ssh_channel_read_nonblocking(channel_, incoming_.data(), static_cast<uint32_t>(incoming_.size()), 0);
    if (n > 0) return std::exchange(got_, nullptr)(true, std::string_view(incoming_.data(), static_cast<size_t>(n)));
    if (n == SSH_ERROR) lost();
  }

  // Waits until the socket has bytes for libssh or (while libssh holds
  // output) room for them.  asio reports readiness edges, so a socket that
  // is ready already is pumped at once rather than waited for.
  void wait_for_socket() {
    const bool want_write = (ssh_get_poll_flags(session_) & SSH_WRITE_PENDING) != 0;
    pollfd ready{socket_.native_handle(), static_cast<short>(POLLIN | (want_write ? POLLOUT : 0)), 0};
    if (::poll(&ready, 1, 0) > 0) return pump_soon();
    if (!waiting_to_read_) {
      waiting_to_read_ = true;
      socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](error_code ec) {
        self->waiting_to_read_ = false;
        if (!ec) self->pump();
      });
    }
    if (want_write && !waiting_to_write_) {
      waiting_to_write_ = true;
      socket_.async_wait(tcp::socket::wait_write, [self = shared_from_this()](error_code ec) {
        self->waiting_to_write_ = false;
        if (!ec) self->pump();
      });
    }
  }

  // Ends a connection refused for what it sent or failed to send, naming
  // its address on the console.
  void refuse(const std::string& why) {
    if (phase_ == Phase::ended) return;
    port_->board.audit_refusal(kRefused, address_ + ": " + why);
    if (session_ != nullptr) ssh_disconnect(session_);
    end();
  }

  // The caller hung up or the connection broke.
  void lost() {
    if (phase_ == Phase::ended) return;
    ssh_disconnect(session_);
    end();
  }

  // Closes the socket; the line's read and write waiting complete as failed.
  void end() {
    phase_ = Phase::ended;
    stop_counting();
    deadline_.cancel();
    error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    logon_ = {};
    auto got = std::exchange(got_, nullptr);
    auto done = std::exchange(done_, nullptr);
    if (got || done) {
      asio::post(port_->board.io(), [got = std::move(got), done = std::move(done)] {
        if (got) got(false, {});
        if (done) done(false);
      });
    }
  }

  // The connection no longer counts among those setting up.
  void stop_counting() {
    if (!counted_) return;
    counted_ = false;
    --port_->setting_up_total;
    auto it = port_->setting_up.find(address_);
    if (it != port_->setting_up.end() && --it->second <= 0) port_->setting_up.erase(it);
  }

  std::shared_ptr<SshPort> port_;
  tcp::socket socket_;
  std::string address_;
  asio::steady_timer deadline_;  // to reach the shell
  ssh_session session_;
  ssh_event event_ = nullptr;
  ssh_channel channel_ = nullptr;
  ssh_server_callbacks_struct server_callbacks_{};
  ssh_channel_callbacks_struct channel_callbacks_{};
  Phase phase_ = Phase::key_exchange;
  bool counted_ = true;  // among the port's connections setting up
  int auth_requests_ = 0;
  std::string refusal_;           // set by a callback: refuse after this turn
  std::string interactive_user_;  // the user of a keyboard-interactive request
  GivenLogon logon_;
  bool pty_ = false;
  std::string window_;  // window sizes not yet handed to the line
  std::function<void(bool, std::string_view)> got_;
  std::array<char, 4096> incoming_{};
  std::string out_;  // the write in progress
  size_t out_at_ = 0;
  std::function<void(bool)> done_;
  bool pump_posted_ = false;
  bool waiting_to_read_ = false;
  bool waiting_to_write_ = false;
};

// Serves SOCKET, unless its address or the board has as many connections
// setting up as allowed: then it is closed at once.
void open_connection(const std::shared_ptr<SshPort>& port, tcp::socket socket) {
  error_code ec;
  const tcp::endpoint peer = socket.remote_endpoint(ec);
  const std::string address = ec ? "unknown" : peer.address().to_string();
  const int cap = port->board.settings().unauthenticated_per_address;
  const auto from_there = port->setting_up.find(address);
  if (port->setting_up_total >= kMaxSettingUp ||
      (cap > 0 && from_there != port->setting_up.end() && from_there->second >= cap)) {
    port->board.audit_refusal(kRefused, address + ": too many connections that have not logged on");
    socket.close(ec);
    return;
  }
  socket.set_option(tcp::no_delay(true), ec);
  std::make_shared<SshConnection>(port, std::move(socket), address)->start();
}

void accept_next(std::shared_ptr<SshPort> port, std::shared_ptr<tcp::acceptor> acceptor) {
  acceptor->async_accept([port, acceptor](error_code ec, tcp::socket socket) {
    if (!acceptor->is_open() || ec == asio::error::operation_aborted) return;
    if (!ec) open_connection(port, std::move(socket));
    accept_again(port->board.io(), ec, [port, acceptor] { accept_next(port, acceptor); });
  });
}

}  // namespace

Status start_ssh_listener(Board& board) {
  const BoardSettings& settings = board.settings();
  if (settings.ssh_port == 0) return Status::Ok();
  SshHostKey host_key;
  Status s = load_ssh_host_key(settings.ssh_host_key, settings.host.data_dir, &host_key);
  if (!s.ok()) return s;
  if (host_key.made) board.audit("BOARD", "made the SSH host key " + host_key.file.string());
  board.note_identity("SSH host key " + host_key.fingerprint + " (ED25519)");

  ssh_bind bind = ssh_bind_new();
  if (bind == nullptr) return Status::Error("cannot set up SSH");
  auto port = std::make_shared<SshPort>(board, bind);
  // The bind owns the key it imports.
  if (ssh_bind_options_set(bind, SSH_BIND_OPTIONS_IMPORT_KEY, host_key.key.get()) != SSH_OK)
    return Status::Error("cannot use the SSH host key " + host_key.file.string());
  static_cast<void>(host_key.key.release());

  error_code ec;
  const asio::ip::address address = asio::ip::make_address(settings.listen_address, ec);
  if (ec) return Status::Error("bad listen address '" + settings.listen_address + "'");
  auto acceptor = std::make_shared<tcp::acceptor>(board.io());
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(settings.ssh_port));
  acceptor->open(endpoint.protocol(), ec);
  if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor->bind(endpoint, ec);
  if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return Status::Error("cannot listen on ssh port " + std::to_string(settings.ssh_port) + ": " + ec.message());
  accept_next(port, acceptor);
  return Status::Ok();
}

}  // namespace host::server
