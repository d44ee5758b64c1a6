// board.cpp -- the Board: start-up (data directory, seed, module,
// listeners), the routing of engine events to the sessions of their
// channels, the posted delivery of queued statuses, and shutdown.
#include "host/server/board/board.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
#include <utility>

#include "host/base/atomic_file.h"
#include "host/base/requires.h"
#include "host/engine/call.h"
#include "host/engine/write_back.h"
#include "host/messages/catalogue.h"
#include "host/messages/compiled_file.h"
#include "host/server/board/board_seed.h"
#include "host/server/board/board_settings.h"
#include "host/server/logon/change_quote.h"
#include "host/services/change_log.h"
#include "host/services/classes.h"
#include "host/services/console_log.h"
#include "host/services/passwords.h"
#include "host/storage/accounts.h"
#include "host/storage/database.h"

namespace host::server {
namespace {

// The file that makes a directory a board: holds_board() looks for it to tell a first start, and
// watch_data_dir() stops the board when it is gone.
constexpr const char* kDatabase = "board.db";
// How often the board looks for its data directory and retries failed
// write-backs.
constexpr std::chrono::seconds kWatchInterval{2};
// How often the loop looks whether the WAL is due for a checkpoint.
constexpr std::chrono::milliseconds kCheckpointInterval{250};
// Written on a first start even when there are no options, and read back by start() under the
// options the settings give.
constexpr const char* kOptionFile = "options.conf";
constexpr const char* kConsoleLog = "console.log";
// Present in the data directory of a board made from a seed file with a
// `demo` line.
constexpr const char* kDemoMarker = "DEMO";
// The data directory's folder of the backups the board takes by itself.
constexpr const char* kBackupFolder = "backups";
// The name a backup gives its copy of the settings file.
constexpr const char* kSettingsCopy = "board.conf";
// Takes a second copy of the audit entries whose caption SecurityLog counts as a security event;
// see audit().
constexpr const char* kSecurityLog = "security.log";
// How long the board waits before it retries a status whose delivery was
// undone by a storage failure.
constexpr std::chrono::seconds kStatusRetryPause{1};
// How long the loop goes on after shutdown for goodbyes to reach callers.
constexpr auto kGoodbyeGrace = std::chrono::seconds(2);
// How much time is left at the final warning; a shutdown announced with this much or less gets a
// single warning.
constexpr auto kLastWarning = std::chrono::minutes(1);
// What a caller hung up from the console hears before his line drops.
constexpr std::string_view kKickedText = "\n*** The sysop has ended your call. Goodbye. ***\n";

// "5 minutes", "1 minute", "30 seconds": how long LEFT is, rounded.
std::string spoken_time(std::chrono::milliseconds left) {
  // Rounds up to whole seconds, so that the last moments never read "0 seconds": 1 ms gives (1 +
  // 999) / 1000 = 1, and 1500 ms gives 2.
  const long long seconds = (left.count() + 999) / 1000;
  // Minutes are spoken only when they come out even: 90 seconds stays "90 seconds", 120 becomes "2
  // minutes".
  if (seconds < 60 || seconds % 60 != 0) return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
  const long long minutes = seconds / 60;
  return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

// Writes the demo marker into DIR.
Status mark_demo(const std::filesystem::path& dir) {
  return write_file_atomically(
      dir / kDemoMarker,
      "This data directory holds a demo board, made from a seed file whose passwords anyone may read.\n", 0644);
}

// The use key and the privileged key of the message file FILE (its options
// use_key and privileged_key), with OPTIONS over the file's own values,
// into *KEYS (the empty ones left out): a new board's sysop holds both.
Status module_keys(const std::filesystem::path& file, const std::map<int, std::string>& options,
                   std::vector<std::string>* keys) {
  messages::Catalogue catalogue;
  Status s = messages::load_compiled(file, &catalogue);
  if (!s.ok()) return s;
  // The two options are found by name, but OPTIONS is keyed by number, so the catalogue is what
  // links the two.
  for (const auto& [number, option] : catalogue.options) {
    if (option.name != "use_key" && option.name != "privileged_key") continue;
    // A value in OPTIONS wins even when it is empty: an option cleared there adds no key, whatever
    // the file says.
    const auto given = options.find(number);
    const std::string key = given != options.end() ? given->second : option.value;
    // Both options may name the same key; sameas() decides whether it is in the list already, and
    // it is added once.
    if (!key.empty() &&
        std::ranges::none_of(*keys, [&key](const std::string& k) { return sameas(k.c_str(), key.c_str()) != 0; }))
      keys->push_back(key);
  }
  return Status::Ok();
}

}  // namespace

// logon_guard_ reads the limits from the member settings_, not from the parameter, which has been
// moved from by then. Members are initialised in the order the class declares them, so settings_
// has to be declared before logon_guard_.
Board::Board(BoardSettings settings)
    : settings_(std::move(settings)),
      logon_guard_(settings_.logon_limits,
                   [this](std::string_view caption, std::string_view text) { audit(caption, text); }) {}

namespace {

// Creates DIR when missing, the sysop's alone: it holds the password hashes
// and the console log.
Status make_data_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  // create_directories() returns true only when it made the directory, so one that was there
  // before keeps the permissions it has.
  if (std::filesystem::create_directories(dir, ec))
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
  if (ec) return Status::Error("cannot create " + dir.string() + ": " + ec.message());
  return Status::Ok();
}

}  // namespace

// Makes DATA_DIR when missing and moves the process into it. The working directory and the umask
// belong to the whole process: a relative path used later is resolved from the data directory, and
// a file created with mode 0666 comes out as 0600.
Status Board::enter_data_dir(const std::filesystem::path& data_dir) {
  Status s = make_data_dir(data_dir);
  if (!s.ok()) return s;
  std::error_code ec;
  std::filesystem::current_path(data_dir, ec);
  if (ec) return Status::Error("cannot enter " + data_dir.string() + ": " + ec.message());
  ::umask(S_IRWXG | S_IRWXO);
  return Status::Ok();
}

// Makes the directory usable before the host opens: creates it, takes the lock, and sees that a
// readable message file is there. A first start is judged by the database alone, so a directory
// with a message file but no database still counts as one, and that message file is kept. The lock
// is held in data_lock_ beyond this call.
Status Board::prepare_data_dir(bool* first_start) {
  const std::filesystem::path& dir = settings_.host.data_dir;
  std::error_code ec;
  *first_start = !holds_board(dir);
  Status made = make_data_dir(dir);
  if (!made.ok()) return made;
  // Nothing in the directory is touched while another board uses it.
  Status locked = data_lock_.take(dir);
  if (!locked.ok()) return locked;
  const std::filesystem::path built = settings_.host.message_dir / kModuleMessageFile;
  const std::filesystem::path copy = dir / kModuleMessageFile;
  // The sysop edits the copy; an existing one is kept.
  if (*first_start && !std::filesystem::exists(copy, ec)) {
    // The sysop's alone, like the rest; whole, even after a power cut.
    Status copied = copy_file_atomically(built, copy);
    if (!copied.ok())
      return Status::Error("cannot copy the message file into " + dir.string() + ": " + copied.message());
  }
  // The module never runs on options it could not read.
  const std::string restore = ": restore the sysop's copy from a backup, or copy the built one (" + built.string() +
                              ") over it and set the options again";
  // A first start has just made the copy, so this is met by an existing board whose message file
  // has been removed.
  if (!std::filesystem::exists(copy, ec))
    return Status::Error("the message file " + copy.string() + " is missing" + restore);
  messages::Catalogue catalogue;
  // Loaded only to see that it can be read; the catalogue is dropped here, and start() loads the
  // file again when it needs the contents.
  Status s = messages::load_compiled(copy, &catalogue);
  if (!s.ok())
    return Status::Error("the message file " + copy.string() + " cannot be used (" + s.message() + ")" + restore);
  return Status::Ok();
}

// Takes the group's and others' permissions off the regular files directly in DIR, without going
// into subfolders. A file that cannot be changed is audited and the rest are still done; nothing
// here stops the start.
void Board::keep_files_private(const std::filesystem::path& dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    // Kept apart from ec, so that trouble with one file is not reported as a failure to list the
    // directory.
    std::error_code file_ec;
    if (!entry.is_regular_file(file_ec)) continue;
    const auto perms = entry.status(file_ec).permissions();
    // With mode 0640 the group's read bit is left over and the file is changed to 0600; with 0600
    // nothing is left over and the file is skipped.
    if ((perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all)) ==
        std::filesystem::perms::none)
      continue;
    std::filesystem::permissions(entry.path(), std::filesystem::perms::group_all | std::filesystem::perms::others_all,
                                 std::filesystem::perm_options::remove, file_ec);
    audit("BOARD", file_ec ? "cannot make " + entry.path().string() + " the sysop's alone: " + file_ec.message()
                           : entry.path().string() + " was open to others; now the sysop's alone");
  }
  if (ec) audit("BOARD", "cannot list " + dir.string() + ": " + ec.message());
}

// Brings the board up in a fixed order: directory and lock, seed, options, host, module, then the
// lines through OPEN_LINES, and last the timers. Each step uses what the ones before it set up,
// and the first failure ends the start with its status.
Status Board::start(const std::function<Status(Board&)>& open_lines) {
  bool first_start = false;
  Status s = prepare_data_dir(&first_start);
  if (!s.ok()) return s;
  const std::filesystem::path& dir = settings_.host.data_dir;
  keep_files_private(dir);

  // Refused before the host is opened, so the board already in the directory keeps its accounts as
  // they are.
  if (settings_.new_sysop && !first_start)
    return Status::Error(dir.string() + " holds a board already: --new-board makes a board in a new or empty folder");
  Seed seed;
  seed.password_cost = settings_.password_cost;
  if (first_start) {
    // A new sysop takes precedence: with one given, the seed file is not read at all. With
    // neither, the seed holds no classes or accounts of its own.
    if (!settings_.new_sysop && !settings_.seed_file.empty()) {
      // The seed's options are checked against the data directory's message file.
      messages::Catalogue catalogue;
      s = messages::load_compiled(dir / kModuleMessageFile, &catalogue);
      if (s.ok()) s = read_seed(settings_.seed_file, catalogue, &seed);
      if (s.ok() && seed.demo) s = mark_demo(dir);
    }
    // Written even with no options: a board's option file is never missing.
    if (s.ok()) s = write_option_file(dir / kOptionFile, seed.options);
    // Catches a failure of any step above, since each of them runs only while s is still ok.
    if (!s.ok()) return s;
  }
  // Options: the data directory's option file, under the settings' own.
  std::map<int, std::string> stored_options;
  s = read_option_file(dir / kOptionFile, &stored_options);
  if (!s.ok()) return s;
  // map::merge() moves over only the numbers the target lacks, which is why the settings win: {3:
  // "A"} merged with {3: "B", 4: "C"} gives {3: "A", 4: "C"}.
  settings_.host.options.merge(stored_options);
  std::vector<std::string> sysop_keys;
  if (settings_.new_sysop) {
    // Comes after the merge, because the sysop must hold the keys the options in force name, not
    // those of the message file alone.
    s = module_keys(dir / kModuleMessageFile, settings_.host.options, &sysop_keys);
    if (!s.ok()) return s;
    seed = sysop_seed(settings_.new_sysop->handle, settings_.new_sysop->password, sysop_keys, settings_.password_cost);
  }

  // From here on the host reads the sysop's copy. Until now message_dir named the place of the
  // built file, which prepare_data_dir() copies from, so this cannot move ahead of that call.
  settings_.host.message_dir = dir;
  settings_.host.console_log = dir / kConsoleLog;
  // A new database is seeded in the transaction that creates it: a first
  // start that stops half-way leaves no half-seeded board.
  s = host::open(settings_.host, *this, [&seed] { return store_seed(seed); });
  if (!s.ok()) return s;
  // Set as soon as the host is open: a later failure returns from start() with open_ true, and
  // shutdown() then closes the host.
  open_ = true;
  // Can be checked only now, because the classes are looked up in the opened board, after a new
  // database has been seeded.
  if (services::find_class(settings_.signup.class_name) == nullptr)
    return Status::Error("signup_class: '" + settings_.signup.class_name +
                         "' is not a class of this board (a seed file's class lines make classes)");
  if (first_start && settings_.new_sysop) {
    std::string keys;
    for (const std::string& key : sysop_keys) keys += (keys.empty() ? "" : ", ") + key;
    audit("BOARD", "new board in " + dir.string() + ": its one account is the sysop's, '" +
                       settings_.new_sysop->handle + "'" + (keys.empty() ? "" : ", holding " + keys));
  } else if (first_start) {
    audit("BOARD", "new data directory " + dir.string() + " seeded from " + settings_.seed_file.string());
  }
  settings_.new_sysop.reset();  // the password is not kept
  std::error_code ec;
  if (std::filesystem::exists(dir / kDemoMarker, ec))
    audit("BOARD",
          "this is a demo board: its accounts and their passwords are those of the seed file it was made from, "
          "for trying the board out; a board of your own: scripts/board --new-board --data DIR");
  audit_finished_forwarding();
  host::use_system_clock();
  // A throwaway record that only carries the hash out into dummy_hash_. It is hashed at the
  // board's own password cost, the same one the seed's accounts are given.
  usracc nobody{};
  s = hash_password("no account has this password", &nobody, settings_.password_cost);
  if (!s.ok()) return s;
  dummy_hash_ = stored_hash(nobody);
  s = host::load_module(settings_.module_path);
  if (!s.ok()) return s;

  // Comes after the module is loaded, so that no caller is let in before there is something to
  // serve him.
  s = open_lines(*this);
  if (!s.ok()) return s;
  audit("BOARD", "on line with " + std::to_string(settings_.host.nterms) + " channels");
  // Starts the three timers. Each handler arms its timer again, so one call here keeps each of
  // them going until the board stops.
  watch_data_dir();
  checkpoint_when_idle();
  schedule_backup();
  return Status::Ok();
}

// Pairs each file with the name it gets in the backup. The database is not among them, and the
// demo marker is listed whether or not this board has one.
std::vector<BoardBackup::File> Board::backup_files() const {
  const std::filesystem::path& dir = settings_.host.data_dir;
  std::vector<BoardBackup::File> files;
  for (const char* name : {kModuleMessageFile, kOptionFile, kDemoMarker}) files.push_back({dir / name, name});
  // The change log the handle changer runs on (its option log_file); one
  // elsewhere than in the data directory itself is not the board's to copy.
  const std::optional<std::string> change_log = messages::string_handed_out(kModuleMessageFile, "log_file");
  // A path equals its own filename() only when it has no directory part: "changes.log" is taken,
  // "logs/changes.log" is not. An empty path would pass that test too, hence the separate check.
  if (change_log && !change_log->empty() && std::filesystem::path(*change_log).filename() == *change_log)
    files.push_back({dir / *change_log, *change_log});
  if (!settings_.settings_file.empty()) files.push_back({settings_.settings_file, kSettingsCopy});
  return files;
}

// Starts a backup under PARENT, or under the board's own backup folder when PARENT is empty. False
// means that none was started, because the board is not open or backup_ would not take it. Must
// not be called from inside a host call.
bool Board::back_up(const std::filesystem::path& parent) {
  REQUIRES(!call_running());
  if (!open_) return false;
  const bool own = parent.empty();
  const std::filesystem::path where = own ? settings_.host.data_dir / kBackupFolder : parent;
  // own and where are captured by value, because the callback may run after back_up() has
  // returned.
  const bool started = backup_.start(where, [this, own, where](const Status& s, const std::filesystem::path& folder) {
    if (!s.ok()) return audit("BACKUP FAILED", s.message());
    audit("BACKUP",
          "written to " + folder.string() + " (a data directory: --data " + folder.string() + " starts a board on it)");
    // Old backups are removed only from the board's own folder; one the caller chose is left as it
    // is.
    if (!own) return;
    Status pruned = Status::Ok();
    // Reached only after a backup that succeeded, so a run of failures does not eat up the older
    // good ones.
    for (const std::filesystem::path& old : prune_backups(where, settings_.backups_kept, &pruned))
      audit("BACKUP", "removed the old backup " + old.string());
    if (!pruned.ok()) audit("BACKUP FAILED", pruned.message());
  });
  if (started && backup_.running()) audit("BACKUP", "writing a backup under " + where.string());
  return started;
}

void Board::schedule_backup() {
  // An interval of zero turns the scheduled backups off; the timer is then never armed.
  if (settings_.backup_every.count() == 0) return;
  backup_timer_.expires_after(settings_.backup_every);
  backup_timer_.async_wait([this](std::error_code ec) {
    if (ec || !open_) return;
    // open_ has just been checked, so false here means that backup_ did not take the job. The next
    // turn is armed all the same.
    if (!back_up({})) audit("BACKUP", "the last backup is still being written: this one is skipped");
    schedule_backup();
  });
}

void Board::audit_finished_forwarding() {
  for (const mail::Finished& f : host::forwarding_finished_at_open()) {
    // An empty recipient marks forwarding that stopped before it began; its messages are held, not
    // copied, so held is reported in place of copied.
    if (f.recipient.empty()) {
      audit("MAIL", "forwarding of '" + f.mailbox + "' stopped before it began; " + std::to_string(f.held) +
                        " messages are held for it (console: movemail)");
    } else {
      audit("MAIL", "finished forwarding '" + f.mailbox + "' to '" + f.recipient + "': " + std::to_string(f.copied) +
                        " messages");
    }
  }
}

void Board::watch_data_dir() {
  watch_timer_.expires_after(kWatchInterval);
  watch_timer_.async_wait([this](std::error_code ec) {
    // stop() cancels the timer, which runs this handler with an error set; returning here without
    // arming it again ends the cycle.
    if (ec || !open_) return;
    std::error_code gone;
    const std::filesystem::path database = settings_.host.data_dir / kDatabase;
    if (!std::filesystem::exists(database, gone)) {
      audit("BOARD", "the database " + database.string() +
                         " has vanished: stopping, nothing more can be saved; restore the data directory from a "
                         "backup before the next start (a start on an empty directory seeds a new board)");
      // Set before stop(), so that it already tells a fault from an ordinary shutdown while the
      // board goes down.
      stopped_on_fault_ = true;
      stop();
      return;
    }
    host::retry_write_backs();
    watch_data_dir();
  });
}

void Board::checkpoint_when_idle() {
  checkpoint_timer_.expires_after(kCheckpointInterval);
  checkpoint_timer_.async_wait([this](std::error_code ec) {
    if (ec || !open_) return;
    // Change log entries that waited for space (a full disk) go out as
    // soon as there is some, whether or not anybody calls.
    services::write_change_log();
    Status s = storage::checkpoint_if_due();
    // Only the first failure in a row is audited; at four tries a second a lasting fault would
    // otherwise fill the log. A success clears the flag, so the next fault is reported again.
    if (!s.ok() && !checkpoint_failing_)
      audit("BOARD", "the database could not be checkpointed (tried again every moment): " + s.message());
    checkpoint_failing_ = !s.ok();
    checkpoint_when_idle();
  });
}

bool Board::holds_board(const std::filesystem::path& dir) {
  std::error_code ec;
  return std::filesystem::exists(dir / kDatabase, ec);
}

void Board::run() { io_.run(); }

// Takes the board down once; later calls do nothing. The sessions are told first, while their
// channels are still on line, then shutdown() logs everyone off and closes the host. The loop runs
// on until the goodbyes are done or kGoodbyeGrace is over.
void Board::stop() {
  if (stopping_) return;
  stopping_ = true;
  stop_timer_.cancel();
  watch_timer_.cancel();
  checkpoint_timer_.cancel();
  backup_timer_.cancel();
  for (int channel = 0; channel < MAX_CHANNELS; ++channel) {
    // A session may detach itself while saying goodbye: hold it meanwhile.
    std::shared_ptr<Session> session = sessions_[channel];
    // True makes the loop wait for this channel; session_gone() clears it when the session leaves.
    saying_goodbye_[channel] = session && session->board_closing();
  }
  shutdown();
  // stop_timer_ has two uses: it counts down to an announced shutdown, and from here it limits the
  // goodbyes. The countdown was cancelled above.
  stop_timer_.expires_after(kGoodbyeGrace);
  stop_timer_.async_wait([this](std::error_code ec) {
    if (!ec) io_.stop();
  });
  // With no session left to wait for, nothing would call session_gone(), and the loop would sit
  // out the whole grace period.
  stop_loop_when_quiet();
}

void Board::stop_loop_when_quiet() {
  if (stopping_ && std::ranges::none_of(saying_goodbye_, [](bool saying) { return saying; })) io_.stop();
}

// Announces a shutdown and starts the countdown. A second call replaces the first: setting a new
// expiry on the timer cancels the wait that was pending.
void Board::stop_after(std::chrono::milliseconds delay) {
  if (stopping_) return;
  audit("BOARD", "going down in " + spoken_time(delay));
  stop_scheduled_ = true;
  warn_of_stop(delay);
}

// Returns false when no shutdown is scheduled or when stop() has already begun, which cannot be
// undone. The cancelled wait comes back with an error, so warn_of_stop() is not called again.
bool Board::cancel_stop() {
  if (stopping_ || !stop_scheduled_) return false;
  stop_scheduled_ = false;
  stop_timer_.cancel();
  tell_everyone("\n*** The shutdown is called off: the board stays up. ***\n");
  audit("BOARD", "the shutdown is called off");
  return true;
}

// Warns, sleeps and calls itself with the time then left. From 5 minutes it says "5 minutes",
// waits 4, says "1 minute", waits 1, and is called with 0, which stops the board. From 30 seconds
// it warns once and waits them out.
void Board::warn_of_stop(std::chrono::milliseconds left) {
  if (left.count() <= 0) return stop();
  tell_everyone("\n*** The board goes down in " + spoken_time(left) + ". ***\n");
  const std::chrono::milliseconds next = left > kLastWarning ? kLastWarning : std::chrono::milliseconds(0);
  stop_timer_.expires_after(left - next);
  stop_timer_.async_wait([this, next](std::error_code ec) {
    if (!ec) warn_of_stop(next);
  });
}

void Board::tell_everyone(std::string_view text) {
  for (int channel = 0; channel < MAX_CHANNELS; ++channel) {
    // The copied pointer keeps the session alive even if it detaches itself while the text is
    // shown.
    if (std::shared_ptr<Session> session = sessions_[channel]) session->show(text);
  }
}

// Harmless to call twice, as open_ is cleared at the end. Password checks and the backup are
// stopped first, then each user is logged off while the module is still loaded, and only then are
// the module and the host closed.
void Board::shutdown() {
  if (!open_) return;
  password_checks_.stop();
  backup_.stop();
  for (int channel = 0; channel < nterms; ++channel) {
    if (host::channel_in_use(channel)) host::leave_now(channel);
  }
  host::shutdown_module();
  host::close();
  open_ = false;
  audit("BOARD", "shut down; every account written back");
}

// Gives the session the lowest free channel and returns its number, or kBoardFull or kAddressFull.
// The count for ADDRESS raised here is lowered again by release_address().
int Board::attach(std::shared_ptr<Session> session, const std::string& address) {
  if (!open_) return kBoardFull;
  const int cap = settings_.channels_per_address;
  // A cap of zero or less means no limit. With a cap of 2, an address that holds two channels is
  // refused its third.
  if (const auto held = channels_by_address_.find(address);
      cap > 0 && held != channels_by_address_.end() && held->second >= cap)
    return kAddressFull;
  int channel = free_channel();
  // Such a channel has no session but still counts as in use by the host. Logging it off now,
  // rather than in the posted task, can make room for this caller; inside a host call that is not
  // possible.
  if (channel < 0 && !lost_lines_.empty() && !call_running()) {
    log_off_lost_lines();  // full but for channels whose log-off is still to come
    channel = free_channel();
  }
  if (channel < 0) return kBoardFull;
  sessions_[channel] = std::move(session);
  addresses_[channel] = address;
  ++channels_by_address_[address];
  host::set_channel_flags(channel, 0);  // a new caller: no flags left from the last one
  return channel;
}

int Board::free_channel() const {
  for (int channel = 0; channel < nterms; ++channel) {
    // Both tests are needed: after line_lost() the session is gone while the user is still on line
    // until his log-off runs.
    if (sessions_[channel] == nullptr && !host::channel_in_use(channel)) return channel;
  }
  return -1;
}

// Must run before the session is reset: an empty session means the address has been given back
// already, which keeps a second call from lowering the count twice.
void Board::release_address(int channel) {
  if (sessions_[channel] == nullptr) return;
  auto held = channels_by_address_.find(addresses_[channel]);
  // Counts that reach zero are erased, so the map holds only addresses with a channel.
  if (held != channels_by_address_.end() && --held->second <= 0) channels_by_address_.erase(held);
  addresses_[channel].clear();
}

// Frees the channel and logs its user off at once. The session is dropped before the log-off, so
// events the log-off raises for this channel find no session and take() discards them.
void Board::detach(int channel) {
  REQUIRES(!call_running());
  if (channel < 0 || channel >= MAX_CHANNELS) return;
  release_address(channel);
  sessions_[channel].reset();
  if (open_ && host::channel_in_use(channel)) host::logoff(channel);
  session_gone(channel);
}

// Like detach(), but the log-off is put off to a later turn of the loop, so that lines lost close
// together are logged off in one call.
void Board::line_lost(int channel) {
  REQUIRES(!call_running());
  if (channel < 0 || channel >= MAX_CHANNELS) return;
  release_address(channel);
  sessions_[channel].reset();
  if (open_ && host::channel_in_use(channel)) {
    // One posted task serves the whole list, so only the first entry posts it. If attach() has
    // emptied the list meanwhile, the task finds nothing left to log off.
    if (lost_lines_.empty()) asio::post(io_, [this] { log_off_lost_lines(); });
    lost_lines_.push_back(channel);
  }
  session_gone(channel);
}

void Board::log_off_lost_lines() {
  // The list is emptied before the log-offs, so a line lost afterwards starts a new list and posts
  // its own task.
  const std::vector<int> channels = std::exchange(lost_lines_, {});
  if (open_) host::logoff_together(channels);
}

void Board::session_gone(int channel) {
  if (stopping_) {
    saying_goodbye_[channel] = false;
    stop_loop_when_quiet();
  }
}

const Session* Board::session_on(int channel) const {
  if (channel < 0 || channel >= MAX_CHANNELS) return nullptr;
  return sessions_[channel].get();
}

// Ends the call on a channel. A session is told and hung up, but its channel is not released here;
// a user without a session is logged off directly. False means there was nobody to remove.
bool Board::kick(int channel) {
  REQUIRES(!call_running());
  Session* session = session_of(channel);
  if (session == nullptr) {
    if (!open_ || channel < 0 || channel >= nterms || !host::channel_in_use(channel)) return false;
    detach(channel);  // a user on line without a front end: log him off
    return true;
  }
  session->show(kKickedText);
  session->hang_up();
  return true;
}

void Board::schedule_statuses() {
  // statuses_scheduled_ allows one delivery under way at a time, however often this is called.
  if (statuses_scheduled_ || !open_ || host::queued_statuses() == 0) return;
  statuses_scheduled_ = true;
  asio::post(io_, [this] {
    if (!open_) {
      statuses_scheduled_ = false;
      return;
    }
    host::deliver_next_status();
    // When the call was saved, the flag is dropped and the next status gets a new post, which lets
    // other handlers run in between. Otherwise the flag stays set through the pause, so new events
    // cannot start the retry early.
    if (host::last_call_saved()) {
      statuses_scheduled_ = false;
      schedule_statuses();
      return;
    }
    status_retry_.expires_after(kStatusRetryPause);
    status_retry_.async_wait([this](const std::error_code& ec) {
      statuses_scheduled_ = false;
      if (!ec) schedule_statuses();
    });
  });
}

// Writes one entry to standard output and the console log, and to the security log as well when
// the caption calls for it. It does not need the host to be open: shutdown() uses it after
// closing.
void Board::audit(std::string_view caption, std::string_view text) {
  std::cout << services::console_timestamp() << " " << caption << ": " << text << std::endl;
  services::append_console_log(settings_.host.data_dir / kConsoleLog, caption, text, settings_.host.console_log_limit);
  if (SecurityLog::is_security_event(caption))
    security_log_.record(settings_.host.data_dir / kSecurityLog, caption, text);
}

// Limits what a flood of refused connections writes. If kRefusalsShown were 5, the first five in a
// minute would be written, the sixth would bring the notice, and the rest would only be counted.
void Board::audit_refusal(std::string_view caption, std::string_view text) {
  const auto now = std::chrono::steady_clock::now();
  // The minute runs from the refusal that opened it, not by the clock. The count of hidden ones is
  // therefore written when the first refusal after that minute comes in.
  if (now - refusal_minute_ >= std::chrono::minutes(1)) {
    if (refusals_in_minute_ > kRefusalsShown)
      audit(caption, std::to_string(refusals_in_minute_ - kRefusalsShown) + " more refused connections not shown");
    refusal_minute_ = now;
    refusals_in_minute_ = 0;
  }
  if (++refusals_in_minute_ <= kRefusalsShown) {
    audit(caption, text);
  } else if (refusals_in_minute_ == kRefusalsShown + 1) {
    audit(caption, "more refused connections this minute are not shown");
  }
}

// Names an account for the log by its stored handle. Typed text that matches no account is not
// repeated; a fixed phrase stands in its place.
std::string Board::logon_name(std::string_view typed_handle) {
  std::optional<usracc> account;
  // A name of HANDLE_SIZE or more characters is not looked up, and ends as "no such account".
  if (typed_handle.size() < HANDLE_SIZE && !storage::find_account(typed_handle, &account).ok()) {
    return "an account that cannot be read now";
  }
  if (!account) return "no such account";
  return "'" + std::string(account->handle, strnlen(account->handle, HANDLE_SIZE)) + "'";
}

// Brings a handle to one form for comparing: cut at the first NUL and in lower case, so "Bob"
// followed by NULs gives "bob". Without a NUL, find() returns npos and min() takes the whole
// length.
std::string Board::on_line_key(std::string_view handle) {
  std::string key(handle.substr(0, std::min(handle.find('\0'), handle.size())));
  // tolower() is undefined for negative values, which a plain char above 127 can be; hence the
  // cast.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

std::unordered_set<std::string> Board::handles_on_line() const {
  std::unordered_set<std::string> handles;
  if (!open_) return handles;
  for (int channel = 0; channel < nterms; ++channel) {
    if (!host::channel_in_use(channel)) continue;
    handles.insert(on_line_key(host::handle_on(channel)));
  }
  return handles;
}

// Purges one page of retired accounts, starting behind the handle *AFTER; the caller repeats until
// *DONE. With a page of 50, finding 50 asks for another call and finding 20 ends it; if exactly 50
// were left, one more call finds none.
Status Board::purge_retired_page(std::string* after, size_t page, bool* done, std::vector<std::string>* removed) {
  REQUIRES(!call_running());
  removed->clear();
  *done = true;
  if (!open_) return Status::Ok();
  std::vector<usracc> retired;
  Status s = storage::accounts_after(*after, page, true, &retired);
  if (!s.ok()) return s;
  const std::unordered_set<std::string> on_line = handles_on_line();
  for (const usracc& account : retired) {
    const std::string handle(account.handle, strnlen(account.handle, HANDLE_SIZE));
    // Accounts on line are passed over, and a handle is reported only when purge_account() says it
    // is gone.
    if (!on_line.contains(on_line_key(handle)) && host::purge_account(handle)) removed->push_back(handle);
  }
  // Moves past the whole page, including accounts that were kept; otherwise the next call would
  // meet the same ones again.
  if (!retired.empty()) *after = std::string(retired.back().handle, strnlen(retired.back().handle, HANDLE_SIZE));
  *done = retired.size() < page;
  return Status::Ok();
}

Session* Board::session_of(int channel) {
  if (channel < 0 || channel >= MAX_CHANNELS) return nullptr;
  return sessions_[channel].get();
}

// ---- the event sink: each event to the session of its channel ----

void Board::take(const Event& event) {
  using Kind = Event::Kind;
  if (event.kind == Kind::console) {
    // The host has already appended the entry to the console log.
    std::cout << services::console_timestamp() << " " << event.caption << ": " << event.text << std::endl;
    return;
  }
  // A queued status schedules its own delivery.
  if (event.kind == Kind::status) schedule_statuses();
  Session* session = session_of(event.channel);
  // An event for a channel without a session ends here; a status has already been scheduled above,
  // so it is still delivered.
  if (session == nullptr) return;
  switch (event.kind) {
    case Kind::out:
    case Kind::inject: session->show(event.text); return;
    case Kind::bye:
      // The text goes out before the hang-up, or the caller would lose it.
      session->show(event.text);
      session->hang_up();
      return;
    case Kind::disconnect:
    case Kind::hangup: session->hang_up(); return;
    case Kind::exit: session->exited_module(); return;
    case Kind::relog: session->relogged(); return;
    case Kind::answer: session->answer(event.answer, event.code, event.text); return;
    // These need nothing from the session. They are listed rather than left to a default, so that
    // a compiler can warn when a new kind is not handled.
    case Kind::refused:
    case Kind::status:
    case Kind::denied:
    case Kind::console: return;
  }
}

}  // namespace host::server
