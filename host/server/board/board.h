// board.h -- INTERNAL. The live board: one thread, one event loop, the
// channels' front ends (telnet terminals and web-client sessions) and the
// routing of what the engine reports to them.
//
// The Board owns the asio io_context.  Every front end that holds a channel
// registers a Session for it; the Board, the event sink, sends each
// engine event to the session of its channel.  Statuses queued during a host
// call are delivered one per turn of the loop (posted), so that a long job on
// one channel (mail forwarding) never holds the others up.
//
// A session keeps its channel from attach() to detach(), whether or not a
// user is logged on there (a re-logged user is back at the logon prompt on
// the same channel).  Session callbacks run inside a host call: they must
// not call into the host themselves (post to io() instead).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "host/base/event.h"
#include "host/engine/host.h"
#include "host/server/board/board_backup.h"
#include "host/server/board/data_lock.h"
#include "host/server/board/security_log.h"
#include "host/server/logon/logon_desk.h"
#include "host/server/logon/send_rate.h"
#include "host/server/net/net.h"
#include "host/server/net/trusted_proxies.h"

namespace host::server {

// What a front end does with the engine's events for its channel.
class Session {
 public:
  virtual ~Session() = default;
  virtual void show(std::string_view text) = 0;  // out, inject, bye text
  virtual void hang_up() = 0;                    // disconnect, bye, freed
  virtual void relogged() = 0;                   // status 241: log on again
  virtual void exited_module() {}                // back at the host menu
  // The board is going down: say goodbye (keeping what the caller was
  // writing) and close.  Called before the host closes, outside host calls.
  // Returns whether the session detaches itself once its goodbye is out
  // (the board waits a little for those before its loop stops).
  virtual bool board_closing() { return false; }
  // Client answers (web sessions only): KIND says which (base/event.h),
  // PAYLOAD is its bytes, body or text.
  virtual void answer(Answer /*kind*/, int /*code*/, std::string_view /*payload*/) {}
  // What the console shows of the caller (his address, whether he has
  // logged on); empty when there is nothing to add to the channel record.
  virtual std::string describe() const { return {}; }
};

// The sysop of a new board of his own (--new-board): the one account it
// starts with, holding the handle changer's use key and privileged key.
struct NewSysop {
  std::string handle;    // tidied under the handle rules
  std::string password;  // hashed when stored, never kept elsewhere
};

struct BoardSettings {
  host::Settings host;  // data dir, nterms, options ...
  std::filesystem::path module_path;
  std::string listen_address = "127.0.0.1";
  int telnet_port = 2323;  // 0: no telnet
  int http_port = 8080;    // 0: no web client
  int ssh_port = 0;        // 0: no SSH
  int https_port = 0;      // 0: no HTTPS
  // The SSH host key (an OpenSSH private key file); empty: the Ed25519 key
  // the board makes in its data directory on first start.
  std::filesystem::path ssh_host_key;
  // The HTTPS certificate (chain) and its private key, PEM files; both
  // empty: the self-signed pair the board makes in its data directory.
  std::filesystem::path tls_certificate;
  std::filesystem::path tls_key;
  // What the plain HTTP port does when HTTPS is on: serve the page, or
  // answer every request with a redirect to the HTTPS address.
  bool http_redirects = false;
  // A proxy in front of the board serves the page over https (and ends
  // TLS itself): cookies are Secure and HSTS is sent on plain HTTP too.
  bool served_over_https = false;
  std::filesystem::path web_root;       // files of the web page
  std::filesystem::path seed_file;      // applied on first start
  std::filesystem::path settings_file;  // read at start (a backup keeps a copy); empty: none
  // Given: the data directory must be new, and is made a board of this
  // sysop's own instead of being seeded from seed_file.
  std::optional<NewSysop> new_sysop;
  size_t max_line = 256;  // longest typed line accepted
  // A terminal caller who types nothing for this long is hung up (his
  // account written back); zero: never.
  std::chrono::milliseconds idle_limit = std::chrono::minutes(15);
  // The web page's HTTP: a request's head must arrive within
  // http_head_time, its body within http_body_time (which also bounds the
  // sending of an answer); one address holds at most
  // http_connections_per_address connections and web_visitors_per_address
  // visitors not logged on.
  std::chrono::milliseconds http_head_time = std::chrono::seconds(10);
  std::chrono::milliseconds http_body_time = std::chrono::seconds(10);
  int http_connections_per_address = 8;
  int web_visitors_per_address = 16;
  // A web session ends this long after its log-on however busy it is (the
  // user logs on again); zero: never.
  std::chrono::milliseconds web_session_lifetime = std::chrono::hours(12);
  // The name (optionally with ":port") a proxy in front of the board shows
  // the web page under; empty: none.
  std::string public_name;
  // The proxies whose forwarding header (proxy_header) names the web
  // page's client; nobody else's is read (trusted_proxies.h).  A trusted
  // proxy's connections count only towards the board's total, not towards
  // http_connections_per_address.
  TrustedProxies trusted_proxies;
  ProxyHeader proxy_header = ProxyHeader::x_forwarded_for;
  // Delays and lock-outs after failed logons, telnet and web alike.
  LogonLimits logon_limits;
  // Sign-ups one address may try in an hour (signup_throttle.h); zero: no
  // limit.
  int signups_per_hour = 3;
  // Passwords hashed at once, away from the loop (each takes 16 MiB).
  int password_checks = PasswordChecks::default_workers();
  // How hard the passwords of seeded and signed-up accounts are hashed:
  // least only for tests, whose boards must start in milliseconds.
  HashCost password_cost = HashCost::standard;
  // A terminal caller who has not logged on this long after connecting is
  // hung up; zero: never.
  std::chrono::milliseconds logon_time = std::chrono::seconds(60);
  // Telnet connections from one address that have not logged on; a further
  // one is turned away.  Zero: no limit.
  int unauthenticated_per_address = 4;
  // Channels one address may hold, telnet lines, browser terminals and
  // logged-on web sessions together, logged on or not.  Zero: no limit.
  int channels_per_address = 4;
  // Messages a user may send in an hour, messages a mailbox may hold before
  // SEND to it is refused, and messages one writer may leave in one mailbox
  // a day.  Zero: no limit.
  int mail_per_hour = 30;
  int mailbox_messages = 500;
  int mail_per_sender_per_day = 10;
  // What a new user's account starts with, however he signs up.
  SignupTerms signup;
  // A backup into the data directory's backups folder this often (zero:
  // none but the console's), of which the newest backups_kept are kept
  // there (zero: all).
  std::chrono::milliseconds backup_every{0};
  int backups_kept = 0;
};

class Board : public EventSink {
 public:
  explicit Board(BoardSettings settings);
  // The one step of the board program that changes the whole process, made
  // before start() (a test's board in its own process does without it):
  // creates DATA_DIR when missing (the sysop's alone), makes it the working
  // directory and sets the umask to 077.  The module opens its change log
  // itself, by the path its option gives (a relative one being in the data
  // directory) and with mode 0666, and SQLite makes the database's WAL and
  // shared-memory files with modes of its own: only the working directory
  // and the umask reach those.
  static Status enter_data_dir(const std::filesystem::path& data_dir);
  // Opens the host, seeds an empty data directory (or makes it the new
  // board of settings.new_sysop, refusing a data directory that holds a
  // board already), loads the module, then calls OPEN_LINES to start the
  // front ends' listeners.  Returns an error when any of that fails, or
  // when the sign-up class is not a class of the board.  The process is
  // left as it was: its working directory and umask are enter_data_dir's
  // business.
  Status start(const std::function<Status(Board&)>& open_lines);
  // Whether the data directory DIR holds a board (its database).
  static bool holds_board(const std::filesystem::path& dir);
  // Runs the loop until shutdown.
  void run();
  // Writes every user's account back, shuts the module down, closes the host.
  void shutdown();

  asio::io_context& io() { return io_; }
  const BoardSettings& settings() const { return settings_; }
  LogonGuard& logon_guard() { return logon_guard_; }
  PasswordChecks& password_checks() { return password_checks_; }
  // What logon attempts and sign-ups use of the board (logon_desk.h).
  LogonDesk logon_desk() {
    return {logon_guard_, password_checks_, dummy_hash_, signups_, open_, settings_.password_cost, settings_.signup};
  }
  // Between a successful start() and shutdown(): host calls may be made.
  bool is_open() const { return open_; }
  SendRate& send_rate() { return send_rate_; }
  // The terminal lines, telnet and browser alike, that have not logged on,
  // counted by the caller's address.
  std::map<std::string, int, std::less<>>& lines_not_logged_on() { return lines_not_logged_on_; }

  // Channel ownership for front ends.  attach() gives SESSION, a caller
  // from ADDRESS, a channel and returns it; or returns kBoardFull when every
  // channel is taken, kAddressFull when ADDRESS holds channels_per_address
  // channels already.  It clears the channel record's flags, so a web
  // session sets CHANNEL_CLIENT after attaching.  detach() logs off a user
  // still on the channel (account written back) and frees it.
  // REQUIRES (detach): no host call is running.
  static constexpr int kBoardFull = -1;
  static constexpr int kAddressFull = -2;
  int attach(std::shared_ptr<Session> session, const std::string& address);
  void detach(int channel);
  // As detach(), for a line whose caller has gone (his connection was
  // lost or cut): nobody waits for his log-off, so it is made once this
  // turn of the loop is over, in one host call with those of every other
  // line lost in the same turn (host::logoff_together), and a storm of
  // hang-ups waits on the disk once instead of once per caller.  The
  // channel stays in use, and is not handed out, until then; a caller who
  // finds every other channel taken has those log-offs made at once.
  // REQUIRES: no host call is running.
  void line_lost(int channel);
  // The session on CHANNEL (null when none), and hanging it up from the
  // console: the caller is told that the sysop ended his call before the line drops.
  // Returns false when no caller holds CHANNEL.
  // REQUIRES (kick): no host call is running.
  const Session* session_on(int channel) const;
  bool kick(int channel);

  // An audit entry of the board itself: timestamped on stdout and appended
  // to the console log, and a security event to the security log too
  // (security_log.h).  Never give it a password.
  void audit(std::string_view caption, std::string_view text);
  // As audit(), for a connection refused for what it sent (no SSH, a failed
  // key exchange, an old TLS hello): at most kRefusalsShown such entries a
  // minute, then one saying how many more were not shown, so that a flood
  // of bad connections cannot flood the console.
  static constexpr int kRefusalsShown = 10;
  void audit_refusal(std::string_view caption, std::string_view text);
  // What callers can check the board's identity by (the SSH host key's and
  // the HTTPS certificate's fingerprints), one line each, as the listeners
  // noted them at start; the console's `fingerprints` shows them.
  void note_identity(std::string line) { identities_.push_back(std::move(line)); }
  const std::vector<std::string>& identities() const { return identities_; }
  // The name a logon audit entry gives the account the caller named with
  // TYPED_HANDLE: its stored handle, "no such account", or that the account
  // could not be read -- never the typed text itself, which may be a
  // password typed at the wrong prompt.
  static std::string logon_name(std::string_view typed_handle);
  // The purge of retired accounts (flags 0x0008 set, 0x0002 clear), a page
  // at a time so that callers are served between pages: removes those not
  // on line among the next PAGE retired accounts after *AFTER in handle
  // order, through host::purge_account (each handle stays reserved), and
  // moves *AFTER past them.  *REMOVED: the handles removed; *DONE: no
  // retired account is left after *AFTER.  An error when the page cannot
  // be read (nothing is removed then).
  // REQUIRES: no host call is running.
  Status purge_retired_page(std::string* after, size_t page, bool* done, std::vector<std::string>* removed);
  // The handles of the users on line, in the form on_line_key() gives.
  std::unordered_set<std::string> handles_on_line() const;
  static std::string on_line_key(std::string_view handle);
  // Stops the loop after writing everything back (shutdown()); safe to call
  // from a signal handler's posted completion or a console command.  Every
  // session hears first (board_closing); the loop runs on until those that
  // close themselves have, for at most kGoodbyeGrace.
  void stop();
  // True when the board stopped because it could no longer save (its
  // database vanished), not because it was asked to: the program then ends
  // with a failure status.
  bool stopped_on_fault() const { return stopped_on_fault_; }
  // Warns every session ("The board goes down in 5 minutes.") and stops the
  // board when DELAY has passed, warning again a minute before.  A later
  // call replaces the earlier one.
  void stop_after(std::chrono::milliseconds delay);
  // Calls off the stop stop_after() scheduled, telling every session.
  // False when none is scheduled (or the board is stopping already).
  bool cancel_stop();
  // Starts a backup (board_backup.h) into a dated folder under PARENT, or,
  // when PARENT is empty, under the data directory's backups folder, where
  // only the newest settings.backups_kept are then kept.  The console is
  // told when it starts and when it is written or has failed.  False while
  // another is being written.  REQUIRES: no host call is running.
  bool back_up(const std::filesystem::path& parent);
  // Shows TEXT to every session, as the engine's output is shown.
  void tell_everyone(std::string_view text);

  // EventSink: each event to the session of its channel.
  void take(const Event& event) override;

 private:
  Session* session_of(int channel);
  // A channel with neither a session nor a user on it; -1 when none is.
  int free_channel() const;
  // CHANNEL's session has gone: its address holds one channel less.
  void release_address(int channel);
  // While the board stops: notes that CHANNEL's session has gone, and stops
  // the loop once no session is still saying goodbye.
  void session_gone(int channel);
  // Logs off together the users of the lines lost this turn (line_lost).
  void log_off_lost_lines();
  // Delivers the queued statuses, one per loop turn, until none is left;
  // a delivery that was undone is retried after a pause.  Every status
  // queued is reported (Event::Kind::status) and schedules this.
  void schedule_statuses();
  // Warns every session of the stop LEFT from now, then waits for the next
  // warning or the stop.
  void warn_of_stop(std::chrono::milliseconds left);
  // Stops the loop once no session is still saying goodbye.
  void stop_loop_when_quiet();
  // Creates the data directory and, on a first start (*FIRST_START: there
  // was no database yet), copies the message file into it.  Refuses a
  // message file in it that is missing or cannot be loaded.
  Status prepare_data_dir(bool* first_start);
  // Takes the group's and others' rights from every file in DIR (left open
  // by an earlier board or by hand), saying so on the console.
  void keep_files_private(const std::filesystem::path& dir);
  // Audits what host::open did to finish the mail forwardings that a
  // shutdown or a crash cut short in the last run.
  void audit_finished_forwarding();
  // Every few seconds: retries the write-backs that failed, and stops the
  // board, saying so, when its data directory or database has vanished.
  void watch_data_dir();
  // The files a backup takes beside the database.
  std::vector<BoardBackup::File> backup_files() const;
  // The next backup of settings.backup_every, and the one after.
  void schedule_backup();
  // Checkpoints the database's WAL when it is due, from a timer of the
  // loop, so that no caller's call waits for a checkpoint.
  void checkpoint_when_idle();

  BoardSettings settings_;
  LogonGuard logon_guard_;
  SendRate send_rate_;
  SecurityLog security_log_;
  std::map<std::string, int, std::less<>> lines_not_logged_on_;
  asio::io_context io_;
  PasswordChecks password_checks_{io_, settings_.password_checks};
  std::string dummy_hash_;  // of no password, made at start (logon_desk.h)
  SignupThrottle signups_{settings_.signups_per_hour, std::chrono::hours(1)};
  std::shared_ptr<Session> sessions_[MAX_CHANNELS];
  std::string addresses_[MAX_CHANNELS];  // of the callers holding each channel
  std::map<std::string, int, std::less<>> channels_by_address_;
  asio::steady_timer watch_timer_{io_};
  BoardBackup backup_{io_, [this] { return backup_files(); }};
  asio::steady_timer backup_timer_{io_};
  asio::steady_timer checkpoint_timer_{io_};
  bool checkpoint_failing_ = false;  // the last checkpoint failed (told once)
  bool statuses_scheduled_ = false;
  // Channels whose lines were lost this turn; their log-off is posted.
  std::vector<int> lost_lines_;
  // A status whose delivery was undone is retried after a pause, so that a
  // storage that keeps failing is not hammered.
  asio::steady_timer status_retry_{io_};
  asio::steady_timer stop_timer_{io_};      // shutdown N, then the goodbye grace
  bool saying_goodbye_[MAX_CHANNELS] = {};  // will detach once their goodbye is out
  bool stopping_ = false;
  bool stop_scheduled_ = false;  // by stop_after, not called off
  bool stopped_on_fault_ = false;
  bool open_ = false;   // between a successful start() and shutdown()
  DataLock data_lock_;  // held from start() on, for the board's life
  std::vector<std::string> identities_;
  // audit_refusal(): the minute being counted and the refusals in it.
  std::chrono::steady_clock::time_point refusal_minute_{};
  int refusals_in_minute_ = 0;
};

}  // namespace host::server
