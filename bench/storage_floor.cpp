// storage_floor.cpp -- the raw SQLite floor of the benchmarks.
//
// The statements are the ones the host's storage runs (same tables, same
// keys), prepared once per connection and kept in a small table here, so
// that the floor pays for SQLite and nothing else.
#include "bench/storage_floor.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host/base/requires.h"
#include "host/storage/database.h"

namespace bench {
namespace {

// Replays on bare SQLite the rows that a handle change, a look-up and a forwarding step read and
// write, so that their cost can be measured without the host's own layers. Each statement runs
// through a short-lived Use, which borrows it from the table that get() fills on demand for the
// host's current connection. The change functions and the forwarding step put their work between
// kBegin and kCommit, and many results are dropped because only the work counts. floor_release()
// must empty the table before that connection closes.
enum Statement {
  kBegin,
  kCommit,
  kAccountExists,
  kReadAccount,
  kInsertAccount,
  kRewriteAccount,
  kKeysOf,
  kInsertKeyRecord,
  kInsertKey,
  kInsertCrossReference,
  kReadLastChange,
  kDeleteLastChange,
  kInsertLastChange,
  kReadRegistry,
  kInsertRegistry,
  kReadAlert,
  kInsertAlert,
  kDeleteAccount,
  kDeleteKeys,
  kDeleteKeyRecord,
  kDeleteCrossReference,
  kDeleteRegistry,
  kDeleteAlert,
  kNextMessage,
  kInsertMessage,
  kStatementCount
};

constexpr const char* kSql[kStatementCount] = {
    "BEGIN IMMEDIATE",
    "COMMIT",
    "SELECT 1 FROM df_accounts WHERE key = ?1",
    "SELECT record FROM df_accounts WHERE key = ?1",
    "INSERT OR IGNORE INTO df_accounts (key, record) VALUES (?1, ?2)",
    "UPDATE df_accounts SET record = ?2 WHERE key = ?1",
    "SELECT key FROM held_keys WHERE handle = ?1 ORDER BY key",
    "INSERT OR IGNORE INTO key_records (handle) VALUES (?1)",
    "INSERT OR IGNORE INTO held_keys (handle, key) VALUES (?1, ?2)",
    "INSERT OR IGNORE INTO cross_references (handle) VALUES (?1)",
    "SELECT record FROM df_nuvlstdt WHERE key = ?1",
    "DELETE FROM df_nuvlstdt WHERE key = ?1",
    "INSERT OR IGNORE INTO df_nuvlstdt (key, record) VALUES (?1, ?2)",
    "SELECT record FROM df_galreg2 WHERE key = ?1",
    "INSERT OR IGNORE INTO df_galreg2 (key, record) VALUES (?1, ?2)",
    "SELECT record FROM df_nuvalert WHERE key = ?1",
    "INSERT OR IGNORE INTO df_nuvalert (key, record) VALUES (?1, ?2)",
    "DELETE FROM df_accounts WHERE key = ?1",
    "DELETE FROM held_keys WHERE handle = ?1",
    "DELETE FROM key_records WHERE handle = ?1",
    "DELETE FROM cross_references WHERE handle = ?1",
    "DELETE FROM df_galreg2 WHERE key = ?1",
    "DELETE FROM df_nuvalert WHERE key = ?1",
    "SELECT id, sender, subject, body, sent FROM messages WHERE recipient = ?1 AND id > ?2 ORDER BY id LIMIT 1",
    "INSERT INTO messages (recipient, sender, subject, body, sent) VALUES (?1, ?2, ?3, ?4, ?5)",
};

// The connection that the statements below belong to, null when none are held. A statement works
// only on the connection it was prepared on, so the two change together.
sqlite3* prepared_for = nullptr;
sqlite3_stmt* prepared[kStatementCount] = {};

sqlite3_stmt* get(Statement which) {
  if (prepared_for != host::storage::db()) {
    floor_release();
    prepared_for = host::storage::db();
  }
  if (prepared[which] == nullptr)
    sqlite3_prepare_v3(prepared_for, kSql[which], -1, SQLITE_PREPARE_PERSISTENT, &prepared[which], nullptr);
  return prepared[which];
}

// One use of a statement: bind, step, read, and reset on the way out.
class Use {
 public:
  // Two live Uses of the same Statement would share one SQLite object, so their lifetimes must not
  // overlap.
  explicit Use(Statement which) : stmt_(get(which)) {}
  ~Use() {
    // Reset rewinds the statement but keeps its bindings, and those may point at buffers that are
    // about to go, so they are cleared as well.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

  Use& text(int index, std::string_view value) {
    // SQLITE_STATIC makes SQLite keep the pointer and not copy the bytes, so the caller's buffer
    // must live until this Use has stepped.
    sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    return *this;
  }
  Use& integer(int index, int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  Use& blob(int index, const void* data, size_t size) {
    sqlite3_bind_blob(stmt_, index, data, static_cast<int>(size), SQLITE_STATIC);
    return *this;
  }
  // False means that no row came back; an insert, update or delete answers false even when it did
  // its work.
  bool row() { return sqlite3_step(stmt_) == SQLITE_ROW; }
  int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string bytes(int column) const {
    return std::string(static_cast<const char*>(sqlite3_column_blob(stmt_, column)),
                       static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
  }

 private:
  sqlite3_stmt* stmt_;
};

void run(Statement which) { Use(which).row(); }
void run(Statement which, std::string_view key) { Use(which).text(1, key).row(); }

// A record read under OLD, rekeyed to NEW (the handle field at offset 0).
std::string rekeyed(std::string record, std::string_view new_handle) {
  // The field is cleared first so that no tail of a longer old handle stays: "Fuzzuser" rekeyed to
  // "Ann" would otherwise read "Annzuser". Bytes from 30 on are kept.
  std::memset(record.data(), 0, std::min<size_t>(30, record.size()));
  std::memcpy(record.data(), new_handle.data(), new_handle.size());
  return record;
}

void copy_keys(std::string_view old_handle, std::string_view new_handle) {
  // The list is read to its end and its statement reset before the first insert, so that no cursor
  // is open on held_keys while rows are added to it.
  std::vector<std::string> keys;
  {
    Use list(kKeysOf);
    list.text(1, old_handle);
    while (list.row()) keys.push_back(list.bytes(0));
  }
  run(kInsertKeyRecord, new_handle);
  for (const std::string& key : keys) Use(kInsertKey).text(1, new_handle).text(2, key).row();
  run(kInsertCrossReference, new_handle);
}

// Copies OLD's account record to NEW; answers the record as it was read.
std::string copy_account(std::string_view old_handle, std::string_view new_handle) {
  std::string account;
  {
    Use read(kReadAccount);
    if (read.text(1, old_handle).row()) account = read.bytes(0);
  }
  const std::string copy = rekeyed(account, new_handle);
  Use(kInsertAccount).text(1, new_handle).blob(2, copy.data(), copy.size()).row();
  return account;
}

// Moves the last_change record; DATED gives it today's date, else it keeps its own.
void move_last_change(std::string_view old_handle, std::string_view new_handle, bool dated) {
  // Used as it stands when OLD has no record but a dated one is wanted: 30 bytes for the handle,
  // then the two date bytes set below.
  std::string record(32, '\0');
  bool found = false;
  {
    Use read(kReadLastChange);
    if (read.text(1, old_handle).row()) {
      record = read.bytes(0);
      found = true;
    }
  }
  if (found) run(kDeleteLastChange, old_handle);
  if (!found && !dated) return;
  record = rekeyed(record, new_handle);
  if (dated) {
    record[30] = 0x21;
    record[31] = 0x5c;
  }
  Use(kInsertLastChange).text(1, new_handle).blob(2, record.data(), record.size()).row();
}

void append_log(const std::filesystem::path& log, std::string_view by, std::string_view old_handle,
                std::string_view new_handle) {
  std::time_t clock = std::time(nullptr);
  std::tm parts{};
  localtime_r(&clock, &parts);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%m/%d/%Y %H:%M:%S", &parts);
  FILE* file = std::fopen(log.c_str(), "a");
  if (file == nullptr) return;
  std::fprintf(file, "%s %.*s changed user handle:\n", stamp, static_cast<int>(by.size()), by.data());
  std::fprintf(file, "%.*s to %.*s\n", static_cast<int>(old_handle.size()), old_handle.data(),
               static_cast<int>(new_handle.size()), new_handle.data());
  // On the disk before the change returns, as the module's log is.
  std::fflush(file);
  // fsync covers only what the kernel already holds, so it must come after the fflush that empties
  // the stdio buffer.
  fsync(fileno(file));
  std::fclose(file);
}

}  // namespace

void floor_release() {
  REQUIRES(host::storage::database_open());
  for (sqlite3_stmt*& stmt : prepared) {
    // Finalizing null does nothing, so slots that were never prepared need no test. The null put
    // back makes get() prepare the statement afresh.
    sqlite3_finalize(stmt);
    stmt = nullptr;
  }
  prepared_for = nullptr;
}

void floor_own_change(std::string_view old_handle, std::string_view new_handle, const std::filesystem::path& log) {
  REQUIRES(floor_lookup(old_handle) && !floor_lookup(new_handle));
  // BEGIN IMMEDIATE takes the write lock here and not at the first insert, so no other connection
  // can change what is looked up below before the commit.
  run(kBegin);
  run(kAccountExists, new_handle);
  // The charge: the old record, which stays as the retired account, is
  // rewritten with the balance lowered.
  const std::string account = copy_account(old_handle, new_handle);
  // copy_account answers the record as it was read, still carrying OLD's handle, which is what
  // this row must keep; the rekeyed copy went to NEW.
  Use(kRewriteAccount).text(1, old_handle).blob(2, account.data(), account.size()).row();
  copy_keys(old_handle, new_handle);
  append_log(log, old_handle, old_handle, new_handle);
  // A last_change or registry entry a former owner left under the new
  // handle is replaced: each is looked for first.
  run(kReadLastChange, new_handle);
  move_last_change(old_handle, new_handle, true);
  std::string entry;
  {
    Use read(kReadRegistry);
    if (read.text(1, old_handle).row()) entry = rekeyed(read.bytes(0), new_handle);
  }
  run(kReadRegistry, new_handle);
  if (!entry.empty()) Use(kInsertRegistry).text(1, new_handle).blob(2, entry.data(), entry.size()).row();
  run(kCommit);
}

void floor_forced_change(std::string_view old_handle, std::string_view new_handle, const std::filesystem::path& log) {
  run(kBegin);
  run(kAccountExists, new_handle);
  run(kAccountExists, old_handle);
  copy_account(old_handle, new_handle);
  // The alert is built fresh, 92 bytes that are zero but for OLD's handle at the front. The read
  // below is done for its look-up alone and its result is not used.
  std::string alert(92, '\0');
  {
    Use read(kReadAlert);
    read.text(1, old_handle).row();
  }
  std::memcpy(alert.data(), old_handle.data(), old_handle.size());
  Use(kInsertAlert).text(1, old_handle).blob(2, alert.data(), alert.size()).row();
  copy_keys(old_handle, new_handle);
  // With false the record keeps its own date, and when OLD has none, none is made for NEW.
  move_last_change(old_handle, new_handle, false);
  append_log(log, "Sysopbench", old_handle, new_handle);
  run(kCommit);
}

bool floor_lookup(std::string_view handle) { return Use(kAccountExists).text(1, handle).row(); }

bool floor_lookup_in_transaction(std::string_view handle) {
  run(kBegin);
  bool found = floor_lookup(handle);
  run(kCommit);
  return found;
}

bool floor_forwarding_step(std::string_view from, std::string_view to, int64_t* after) {
  run(kBegin);
  bool copied = false;
  {
    Use next(kNextMessage);
    // With messages 4 and 9 for FROM and *after at 4, this finds 9, copies it and sets *after to
    // 9. The next call finds no row, leaves *after at 9 and returns false, which ends a caller's
    // loop.
    if (next.text(1, from).integer(2, *after).row()) {
      *after = next.integer(0);
      const std::string sender = next.bytes(1);
      const std::string subject = next.bytes(2);
      const std::string body = next.bytes(3);
      Use(kInsertMessage)
          .text(1, to)
          .text(2, sender)
          .text(3, subject)
          .blob(4, body.data(), body.size())
          .integer(5, next.integer(4))
          .row();
      copied = true;
    }
  }
  run(kCommit);
  return copied;
}

// Opens no transaction, so each delete commits by itself unless the caller holds one. last_change
// is not in the list because move_last_change already took OLD's record away.
void floor_forget(std::string_view old_handle) {
  for (Statement erase :
       {kDeleteAccount, kDeleteKeys, kDeleteKeyRecord, kDeleteCrossReference, kDeleteRegistry, kDeleteAlert})
    run(erase, old_handle);
}

}  // namespace bench
