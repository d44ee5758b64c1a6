// database.cpp -- the host's one SQLite connection, its schema, its
// statement cache and its transactions.
//
// The connection is opened once per host run.  The fixed tables (classes,
// keys, cross references, messages, the mail library's requests, reserved
// handles, change log entries not yet in their file) are created here; data-file tables are
// created by datafiles.cpp when a file is opened.  Prepared statements are
// kept in a cache indexed by their Sql's number for the life of the
// connection, so every statement is compiled once; close_database()
// finalizes them all before the connection is closed.
#include "host/storage/database.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/base/requires.h"
#include "host/storage/accounts.h"
#include "host/storage/datafiles.h"
#include "host/storage/handle_skeletons.h"

namespace host::storage {
namespace {

sqlite3* connection = nullptr;
// The transaction opened by begin(), between begin() and commit()/rollback().
bool transaction_open = false;
// Whether SQLite has been told to begin it.  That waits for its first
// statement, so a host call that reads and writes nothing runs no SQL.
bool transaction_begun = false;
// Why it failed; empty while it has not.
std::string transaction_failure;
// Pages in the WAL after the last commit.
int wal_pages = 0;
// The WAL's bound in bytes (set_wal_limit), and in pages of the open
// database.
std::uintmax_t wal_limit = kDefaultWalLimit;
int wal_limit_pages = 1;

// The open database's page size in bytes (4096 when it cannot be read).
int page_size() {
  sqlite3_stmt* stmt = nullptr;
  int size = 4096;
  if (sqlite3_prepare_v2(connection, "PRAGMA page_size", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    size = sqlite3_column_int(stmt, 0);
  sqlite3_finalize(stmt);
  return size;
}

// Called by SQLite after every commit with the pages the WAL now holds.
int on_wal_commit(void*, sqlite3* db, const char* schema, int pages) {
  wal_pages = pages;
  if (pages < wal_limit_pages) return SQLITE_OK;
  if (sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) == SQLITE_OK) wal_pages = 0;
  return SQLITE_OK;
}

// The cached statement of each Sql, by its number, and whether a user holds it.
struct CachedStatement {
  sqlite3_stmt* stmt = nullptr;
  bool taken = false;
};
std::vector<CachedStatement> statement_cache;
// The number the next Sql gets.
constinit size_t next_sql_id = 0;

const Sql kBegin("BEGIN IMMEDIATE");
const Sql kCommit("COMMIT");
const Sql kRollback("ROLLBACK");

// Message ids are AUTOINCREMENT, never reused even after the highest
// message is deleted: the mail library's request rows (mail_requests)
// remember ids across host calls and restarts (the walk's last_id, the
// copied_id below which every message has been copied once, the up_to that
// bounds a forwarding to the messages there were when it began), so a
// reused id would let a message that came later be copied as one of them.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS classes (
  name TEXT PRIMARY KEY COLLATE NOCASE,
  day_based INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS class_keys (
  class_name TEXT NOT NULL COLLATE NOCASE,
  key TEXT NOT NULL COLLATE NOCASE,
  PRIMARY KEY (class_name, key));
CREATE TABLE IF NOT EXISTS messages (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  recipient TEXT NOT NULL COLLATE NOCASE,
  sender TEXT NOT NULL,
  subject TEXT NOT NULL,
  body BLOB NOT NULL,
  sent INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS messages_by_recipient ON messages (recipient, id);
CREATE TABLE IF NOT EXISTS mail_requests (
  id INTEGER PRIMARY KEY,
  token INTEGER NOT NULL,
  kept INTEGER NOT NULL DEFAULT 0,
  has_mailbox INTEGER NOT NULL DEFAULT 0,
  mailbox TEXT NOT NULL DEFAULT '' COLLATE NOCASE,
  recipient TEXT NOT NULL DEFAULT '' COLLATE NOCASE,
  last_id INTEGER NOT NULL DEFAULT 0,
  copied_id INTEGER NOT NULL DEFAULT 0,
  up_to INTEGER NOT NULL DEFAULT 0,
  walk_ended INTEGER NOT NULL DEFAULT 0,
  search_zeros_given INTEGER NOT NULL DEFAULT 0,
  copying INTEGER NOT NULL DEFAULT 0,
  copy_id INTEGER NOT NULL DEFAULT 0,
  copy_recipient TEXT NOT NULL DEFAULT '',
  copy_zeros_given INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS reserved_handles (
  handle TEXT PRIMARY KEY COLLATE NOCASE);
CREATE TABLE IF NOT EXISTS change_log_entries (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  path TEXT NOT NULL,
  entry TEXT NOT NULL,
  written_at INTEGER NOT NULL DEFAULT -1);
)sql";

// The tables kept in the order of their key (WITHOUT ROWID): each row lives
// in the one b-tree of its key, so a change writes one page per table, not
// a table page and a key-index page.  Databases made before are rebuilt so
// when opened (cluster_key_tables).
struct ClusteredTable {
  const char* name;
  const char* columns;  // the column definitions, between the parentheses
  const char* column_names;
};
constexpr ClusteredTable kClusteredTables[] = {
    {"key_records", "handle TEXT PRIMARY KEY COLLATE NOCASE", "handle"},
    {"held_keys", "handle TEXT NOT NULL COLLATE NOCASE, key TEXT NOT NULL COLLATE NOCASE, PRIMARY KEY (handle, key)",
     "handle, key"},
    {"cross_references", "handle TEXT PRIMARY KEY COLLATE NOCASE", "handle"},
    {"account_journal", "handle TEXT PRIMARY KEY COLLATE NOCASE, record BLOB NOT NULL", "handle, record"},
};

// The tables every board database has held since its first start; a file
// without all of them is not a board's (the tables of mail requests,
// reserved handles and the write-back journal came later and are added to
// older files).
constexpr const char* kBoardTables[] = {"classes",          "class_keys", "key_records", "held_keys",
                                        "cross_references", "messages",   "df_accounts"};

// What the sysop is told to do with a database that is refused.
constexpr const char* kRefusedAdvice =
    ": restore it from a backup, or move it away to start a new board (the board then seeds a new one)";

Status error_of(const char* what) { return Status::Error(std::string(what) + ": " + last_error()); }

Status execute(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(connection, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    Status failed =
        Status::Error(std::string(sql).substr(0, 40) + ": " + (message != nullptr ? message : "unknown error"));
    sqlite3_free(message);
    return failed;
  }
  return Status::Ok();
}

// A database made before messages were dated gets their column; the
// messages it holds read as sent at an unknown time (0).
Status add_message_dates() {
  sqlite3_stmt* columns = nullptr;
  if (sqlite3_prepare_v2(connection, "SELECT 1 FROM pragma_table_info('messages') WHERE name = 'sent'", -1, &columns,
                         nullptr) != SQLITE_OK) {
    return error_of("reading the columns of messages");
  }
  const int rc = sqlite3_step(columns);
  sqlite3_finalize(columns);
  if (rc == SQLITE_ROW) return Status::Ok();
  if (rc != SQLITE_DONE) return error_of("reading the columns of messages");
  return execute("ALTER TABLE messages ADD COLUMN sent INTEGER NOT NULL DEFAULT 0");
}

std::string create_clustered(const ClusteredTable& table, const std::string& name) {
  return "CREATE TABLE IF NOT EXISTS " + name + " (" + table.columns + ") WITHOUT ROWID";
}

// Creates each clustered table, or rebuilds it WITHOUT ROWID when an older
// database holds it as a table with row ids: its rows are copied into the
// new table, which then takes the old one's name.  A row whose key is NULL
// (which only a table with row ids can hold, and no look-up ever finds) is
// not copied.  Runs inside the opening transaction, so a database is
// rebuilt whole or not at all.
Status cluster_key_tables() {
  for (const ClusteredTable& table : kClusteredTables) {
    sqlite3_stmt* find = nullptr;
    if (sqlite3_prepare_v2(connection, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1", -1, &find,
                           nullptr) != SQLITE_OK)
      return error_of("reading the schema");
    sqlite3_bind_text(find, 1, table.name, -1, SQLITE_STATIC);
    const int rc = sqlite3_step(find);
    const unsigned char* sql = rc == SQLITE_ROW ? sqlite3_column_text(find, 0) : nullptr;
    const bool with_row_ids =
        sql != nullptr &&
        std::string_view(reinterpret_cast<const char*>(sql)).find("WITHOUT ROWID") == std::string_view::npos;
    sqlite3_finalize(find);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return error_of("reading the schema");
    const std::string name = table.name;
    if (!with_row_ids) {
      Status s = execute(create_clustered(table, name).c_str());
      if (!s.ok()) return s;
      continue;
    }
    const std::string rebuilt = name + "_clustered";
    for (const std::string& step : {create_clustered(table, rebuilt),
                                    "INSERT OR IGNORE INTO " + rebuilt + " (" + table.column_names + ") SELECT " +
                                        table.column_names + " FROM " + name,
                                    "DROP TABLE " + name, "ALTER TABLE " + rebuilt + " RENAME TO " + name}) {
      Status s = execute(step.c_str());
      if (!s.ok()) return s;
    }
  }
  return Status::Ok();
}

const char* synchronous_pragma(Synchronous synchronous) {
  switch (synchronous) {
    case Synchronous::full: return "PRAGMA synchronous=FULL";
    case Synchronous::normal: return "PRAGMA synchronous=NORMAL";
    case Synchronous::off: break;
  }
  return "PRAGMA synchronous=OFF";
}

// Refuses an existing database file at PATH that is empty.
Status check_not_empty(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return Status::Error("cannot read the database " + path.string() + ": " + ec.message());
  if (size == 0)
    return Status::Error("the database " + path.string() + " is empty (0 bytes), not a board" + kRefusedAdvice);
  return Status::Ok();
}

// Refuses the open existing database at PATH when SQLite's quick_check
// finds it damaged.
Status check_pages(const std::filesystem::path& path) {
  std::string verdict;
  sqlite3_stmt* check = nullptr;
  int rc = sqlite3_prepare_v2(connection, "PRAGMA quick_check", -1, &check, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(check);
  if (rc == SQLITE_ROW) verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
  sqlite3_finalize(check);
  if (rc != SQLITE_ROW) verdict = last_error();
  if (verdict != "ok")
    return Status::Error("the database " + path.string() + " is damaged (" + verdict + ")" + kRefusedAdvice);
  return Status::Ok();
}

// Refuses the open existing database at PATH when it lacks one of the
// board's tables.
Status check_board_tables(const std::filesystem::path& path) {
  for (const char* table : kBoardTables) {
    sqlite3_stmt* find = nullptr;
    int rc = sqlite3_prepare_v2(connection, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1, &find,
                                nullptr);
    if (rc == SQLITE_OK) sqlite3_bind_text(find, 1, table, -1, SQLITE_STATIC);
    if (rc == SQLITE_OK) rc = sqlite3_step(find);
    sqlite3_finalize(find);
    if (rc != SQLITE_ROW)
      return Status::Error("the database " + path.string() + " lacks the board's table " + table +
                           " (a first start that did not finish, or not a board's file)" + kRefusedAdvice);
  }
  return Status::Ok();
}

// Creates the tables a database lacks and opens the account file, with
// FILL_NEW after them, in one transaction.
Status create_tables(const std::function<Status()>& fill_new) {
  return run_in_transaction([&] {
    Status s = execute(kSchema);
    if (s.ok()) s = cluster_key_tables();
    if (s.ok()) s = add_message_dates();
    if (s.ok()) {
      accbb = open_datafile(kAccountFile, ACCOUNT_SIZE);
      if (!datafile_is_open(accbb)) s = Status::Error("cannot open the account file: " + last_error());
    }
    if (s.ok()) s = keep_handle_skeletons();
    if (s.ok() && fill_new) s = fill_new();
    return s;
  });
}

}  // namespace

Status open_database(const std::filesystem::path& path, Synchronous synchronous,
                     const std::function<Status()>& fill_new, OpenCheck check) {
  if (connection != nullptr) return Status::Error("database already open");
  note_stored_answers_changed();
  std::error_code ec;
  const bool existing = std::filesystem::exists(path, ec);
  if (existing) {
    Status s = check_not_empty(path);
    if (!s.ok()) return s;
  }
  if (sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    Status failed = Status::Error("cannot open database " + path.string() + ": " +
                                  (connection != nullptr ? sqlite3_errmsg(connection) : "out of memory"));
    sqlite3_close(connection);
    connection = nullptr;
    return failed;
  }
  // The host is the only user of its database: holding the lock for the
  // connection's life spares two file-lock round trips per host call.
  Status s = execute("PRAGMA locking_mode=EXCLUSIVE");
  if (s.ok()) s = execute("PRAGMA journal_mode=WAL");
  if (!s.ok() && existing)
    s = Status::Error("the database " + path.string() + " cannot be read (" + s.message() + ")" + kRefusedAdvice);
  if (s.ok()) s = execute(synchronous_pragma(synchronous));
  if (s.ok()) s = execute(("PRAGMA journal_size_limit=" + std::to_string(wal_limit)).c_str());
  if (s.ok()) {
    wal_pages = 0;
    // The WAL's frames are a page and a 24-byte header each.
    const std::uintmax_t frame = static_cast<std::uintmax_t>(page_size()) + 24;
    wal_limit_pages = static_cast<int>(std::max<std::uintmax_t>(1, wal_limit / frame));
    sqlite3_wal_hook(connection, on_wal_commit, nullptr);
  }
  // A page cache and a memory map large enough that look-ups in a base of a
  // million accounts and messages stay in memory.
  if (s.ok()) s = execute("PRAGMA cache_size=-65536");
  if (s.ok()) s = execute("PRAGMA mmap_size=1073741824");
  if (s.ok()) s = register_account_functions();
  if (s.ok() && existing && check == OpenCheck::pages) s = check_pages(path);
  if (s.ok() && existing) s = check_board_tables(path);
  if (s.ok()) s = create_tables(existing ? std::function<Status()>() : fill_new);
  if (!s.ok()) close_database();
  return s;
}

void close_database() {
  note_stored_answers_changed();
  transaction_open = false;
  transaction_begun = false;
  transaction_failure.clear();
  if (connection == nullptr) return;
  close_datafiles();
  for (CachedStatement& cached : statement_cache) sqlite3_finalize(cached.stmt);
  statement_cache.clear();
  if (!sqlite3_get_autocommit(connection)) sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(connection);
  connection = nullptr;
}

bool database_open() { return connection != nullptr; }

sqlite3* db() { return connection; }

namespace {

bool sqlite_in_transaction() { return connection != nullptr && !sqlite3_get_autocommit(connection); }

// The cached statement of SQL, or a statement of its own (take_statement).
sqlite3_stmt* cached_statement(const Sql& sql) {
  if (connection == nullptr) return nullptr;
  if (sql.id() >= statement_cache.size()) statement_cache.resize(sql.id() + 1);
  CachedStatement& cached = statement_cache[sql.id()];
  if (cached.stmt != nullptr && !cached.taken) {
    cached.taken = true;
    return cached.stmt;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(connection, sql.text().data(), static_cast<int>(sql.text().size()), SQLITE_PREPARE_PERSISTENT,
                         &stmt, nullptr) != SQLITE_OK) {
    note_failure("cannot prepare a statement: " + last_error());
    sqlite3_finalize(stmt);
    return nullptr;
  }
  if (cached.stmt == nullptr) {
    cached.stmt = stmt;
    cached.taken = true;
  }
  return stmt;
}

// Runs one of the cached transaction statements; every host call that
// touches storage runs two, so they are compiled once rather than parsed on
// every call.
bool run_control(const Sql& sql) {
  sqlite3_stmt* stmt = cached_statement(sql);
  if (stmt == nullptr) return false;
  int rc = sqlite3_step(stmt);
  give_back(sql, stmt);
  return rc == SQLITE_DONE;
}

}  // namespace

Status begin() {
  if (connection == nullptr) return Status::Error("database not open");
  if (in_transaction()) return Status::Error("a transaction is already open");
  transaction_open = true;
  transaction_begun = false;
  transaction_failure.clear();
  remember_datafile_states();
  return Status::Ok();
}

Status commit() {
  if (connection == nullptr) return Status::Error("database not open");
  if (!transaction_open) return Status::Error("no transaction is open");
  if (transaction_failed()) {
    Status failed = Status::Error(transaction_failure);
    rollback();
    return failed;
  }
  if (transaction_begun && !run_control(kCommit)) {
    Status failed = error_of("commit");
    rollback();
    return failed;
  }
  transaction_open = false;
  transaction_begun = false;
  return Status::Ok();
}

void rollback() {
  note_stored_answers_changed();
  if (sqlite_in_transaction()) run_control(kRollback);
  if (transaction_open) restore_datafile_states();
  transaction_open = false;
  transaction_begun = false;
  transaction_failure.clear();
}

Status run_in_transaction(const std::function<Status()>& body) {
  Status s = begin();
  if (!s.ok()) return s;
  s = body();
  if (!s.ok()) {
    rollback();
    return s;
  }
  return commit();
}

void note_failure(std::string_view what) {
  if (!transaction_open || !transaction_failure.empty()) return;
  transaction_failure = what.empty() ? std::string("a statement failed") : std::string(what);
}

bool transaction_failed() {
  if (!transaction_open) return false;
  if (transaction_failure.empty() && transaction_begun && !sqlite_in_transaction())
    transaction_failure = "the database ended the transaction after an error";
  return !transaction_failure.empty();
}

void set_wal_limit(std::uintmax_t bytes) {
  REQUIRES(bytes >= 64 * 1024);
  wal_limit = bytes;
}

Status checkpoint_if_due() {
  const int due = std::min(kIdleCheckpointPages, std::max(1, wal_limit_pages / 2));
  if (connection == nullptr || in_transaction() || wal_pages < due) return Status::Ok();
  if (sqlite3_wal_checkpoint_v2(connection, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) != SQLITE_OK)
    return error_of("checkpoint");
  wal_pages = 0;
  return Status::Ok();
}

bool in_transaction() { return transaction_open || sqlite_in_transaction(); }

bool begin_if_needed() {
  if (!transaction_open || transaction_begun) return true;
  if (transaction_failed()) return false;
  if (!run_control(kBegin)) {
    note_failure("begin: " + last_error());
    return false;
  }
  transaction_begun = true;
  return true;
}

Sql::Sql(std::string text) : text_(std::move(text)), id_(next_sql_id++) {}

sqlite3_stmt* take_statement(const Sql& sql) { return begin_if_needed() ? cached_statement(sql) : nullptr; }

void give_back(const Sql& sql, sqlite3_stmt* stmt) {
  if (stmt == nullptr) return;
  sqlite3_reset(stmt);
  if (sql.id() < statement_cache.size() && statement_cache[sql.id()].stmt == stmt) {
    statement_cache[sql.id()].taken = false;
  } else {
    sqlite3_finalize(stmt);
  }
}

std::string last_error() { return connection != nullptr ? sqlite3_errmsg(connection) : "database not open"; }

}  // namespace host::storage
