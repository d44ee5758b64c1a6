// database.h -- INTERNAL. The host's one SQLite database.
//
// Every stored thing of the host lives in one database file under the data
// directory: the account file, the module's data files, keys, classes and
// the message base.  The engine wraps every host call into the module in one
// transaction (begin/commit); a call that fails is rolled back whole.  The
// journal is WAL.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "host/base/settings.h"
#include "host/base/status.h"

struct sqlite3;
struct sqlite3_stmt;

namespace host::storage {

// How much a commit waits for the disk, and what opening checks of an
// existing database (base/settings.h).
using Synchronous = host::Synchronous;
using OpenCheck = host::OpenCheck;

// Opens the database at PATH.  A missing file is a new database: its tables
// are created and FILL_NEW (when given) runs in the same transaction, so a
// new database holds a whole first start or no tables at all.  An existing
// file must be a database that holds the board's tables (a 0-byte file does
// not) and, with CHECK pages, passes SQLite's quick_check; otherwise nothing
// is opened and the error names the file and what to do.  Tables added since
// the file was made are added.
Status open_database(const std::filesystem::path& path, Synchronous synchronous,
                     const std::function<Status()>& fill_new = {}, OpenCheck check = OpenCheck::pages);
// Finalizes every statement and closes the database.
void close_database();
bool database_open();
sqlite3* db();

// Transactions.  begin() while one is open is a programming error.
//
// begin() opens the transaction in the host; SQLite is told to begin it
// only when its first statement is taken (take_statement), so a host call
// that reads and writes nothing runs no SQL, and its commit() none either.
//
// A transaction opened with begin() fails as a whole: the first statement
// error inside it (any result other than a row or done, or a statement that
// cannot be prepared) is kept, every later statement of the transaction is
// refused without running, and commit() rolls back and answers that error.
// SQLite ends a transaction by itself on some errors (a full disk, an I/O
// error, no memory); a transaction found ended so is failed the same way,
// so no statement of the call ever runs outside it.
Status begin();
// Commits the transaction opened by begin().  Rolls it back instead, and
// answers why, when it failed or is no longer open, or the commit fails.
Status commit();
void rollback();
// Runs BODY in one transaction: begin(), BODY, then commit() when BODY
// succeeds, else rollback().  Answers begin()'s error (BODY does not run
// then), BODY's error, or commit()'s (the transaction is then rolled back);
// Ok when BODY's work is committed.  Every piece of host work that must be
// stored whole or not at all runs through it.
Status run_in_transaction(const std::function<Status()>& body);
// Whether a transaction opened by begin() is open, or SQLite has one.
bool in_transaction();
// Tells SQLite to begin the transaction opened by begin() unless it has
// been told already; true when it has begun, or none is open.  A failure
// fails the transaction (note_failure).  take_statement calls it; code that
// runs SQL without take_statement inside a transaction calls it first.
bool begin_if_needed();
// Records WHAT as the failure of the transaction opened by begin(), unless
// one is recorded already.  Outside such a transaction it does nothing: the
// caller's Status carries the error.
void note_failure(std::string_view what);
// True while a transaction opened by begin() has failed (or was ended by
// SQLite): its statements are refused and commit() will roll it back.
bool transaction_failed();

// Checkpoints: copying the WAL back into the database file.  The WAL is
// bounded by a size (set_wal_limit, 4 MiB unless set), so that it never
// takes much of a small disk: a commit that leaves the WAL at the bound
// checkpoints at once, and a WAL file that one large transaction made
// longer is cut back to the bound when it is next reset.  Below the bound a
// commit does not checkpoint (so no caller's call waits for one); the board
// calls checkpoint_if_due from a timer of its loop, between callers' calls.
constexpr int kIdleCheckpointPages = 1000;
constexpr std::uintmax_t kDefaultWalLimit = std::uintmax_t{4} << 20;
// The bound of the WAL, in bytes, for databases opened after the call.
// REQUIRES: BYTES is at least 64 KiB.
void set_wal_limit(std::uintmax_t bytes);
// Runs a checkpoint when the WAL holds kIdleCheckpointPages pages or half
// the bound, whichever is less, and no transaction is open; otherwise does
// nothing.  An error names why the checkpoint failed (the WAL is then kept,
// nothing is lost).
Status checkpoint_if_due();

// The text of one statement and its place in the statement cache.  Each
// Sql made gets its own place, numbered once for the run of the program, so
// a statement is found by that number rather than by its text; a Sql is
// made once (at namespace scope, or once per data-file table) and kept for
// the run.
class Sql {
 public:
  explicit Sql(std::string text);
  const std::string& text() const { return text_; }
  size_t id() const { return id_; }

 private:
  std::string text_;
  size_t id_;
};

// One statement of SQL for one user at a time, for the life of the
// database.  The cached statement is handed out while no other user holds
// it; a second live user of the same Sql gets a statement of its own,
// finalized when given back, so two live queries never share one.  Null
// when the database is closed, SQL does not compile, or the open
// transaction cannot begin (begin_if_needed).  Every statement
// taken is given back, reset, with give_back().
sqlite3_stmt* take_statement(const Sql& sql);
void give_back(const Sql& sql, sqlite3_stmt* stmt);
// The last error of the database, for messages.
std::string last_error();

}  // namespace host::storage
