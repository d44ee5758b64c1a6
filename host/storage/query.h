// query.h -- INTERNAL. One use of a cached prepared statement.
//
// A Query takes a statement from the database's cache, binds values to it,
// steps it and reads its columns; its destructor resets the statement and
// gives it back, so a statement is never left half-run whatever path the
// caller leaves by.  Every use binds all of its statement's parameters, so
// bindings are not cleared between uses.  Two Queries of the same Sql alive
// at once each have a statement of their own (database.h).  Values are only
// ever bound, never spliced into SQL; an empty text or blob binds an empty
// value, never NULL.
// A step tells a row, the end and a failure apart; a failure inside a host
// call's transaction also fails the call (database.h).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "host/base/status.h"
#include "host/storage/database.h"

namespace host::storage {

// What one step of a statement gave.
enum class Step {
  row,     // a row is ready
  done,    // the statement has run to its end
  failed,  // it could not run (see database.h: inside a transaction opened
           // with begin(), this fails the transaction)
};

class Query {
 public:
  // SQL is the statement; it is compiled once per database and must outlive
  // the Query.  When it cannot be prepared, binding does nothing and step()
  // answers failed.
  explicit Query(const Sql& sql) : sql_(sql), stmt_(take_statement(sql)) {}
  ~Query() { give_back(sql_, stmt_); }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // Parameters are numbered from 1.  A value that cannot be bound makes the
  // next step fail.
  Query& text(int index, std::string_view value) {
    if (stmt_ != nullptr)
      bound(sqlite3_bind_text(stmt_, index, value.empty() ? "" : value.data(), static_cast<int>(value.size()),
                              SQLITE_TRANSIENT));
    return *this;
  }
  Query& blob(int index, const void* data, size_t size) {
    if (stmt_ != nullptr) bound(sqlite3_bind_blob64(stmt_, index, size == 0 ? "" : data, size, SQLITE_TRANSIENT));
    return *this;
  }
  Query& integer(int index, int64_t value) {
    if (stmt_ != nullptr) bound(sqlite3_bind_int64(stmt_, index, value));
    return *this;
  }

  // Steps once.  Any result of SQLite other than a row or done is failed,
  // never "no row"; once failed, the Query answers failed from then on.  A
  // statement of a transaction that has failed (database.h) is not run.
  Step step() {
    if (failed_) return Step::failed;
    if (stmt_ == nullptr) return fail("the statement could not be prepared");
    if (transaction_failed()) return fail("refused after an earlier failure of the call");
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return Step::row;
    if (rc == SQLITE_DONE) return Step::done;
    return fail(last_error());
  }
  // Runs a statement that returns no rows.
  Status execute() { return step() == Step::failed ? Status::Error(error_) : Status::Ok(); }
  // Why the Query failed; empty while it has not.
  const std::string& error() const { return error_; }
  // Rows changed by the last statement run on the database.
  int changes() const { return sqlite3_changes(db()); }

  // Columns of the current row, numbered from 0.
  int64_t column_integer(int index) const { return sqlite3_column_int64(stmt_, index); }
  std::string column_text(int index) const {
    const void* data = sqlite3_column_blob(stmt_, index);
    int size = sqlite3_column_bytes(stmt_, index);
    return data != nullptr ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
  }
  // The column's bytes; valid until the next step or the end of the Query.
  std::string_view column_bytes(int index) const {
    const void* data = sqlite3_column_blob(stmt_, index);
    int size = sqlite3_column_bytes(stmt_, index);
    return data != nullptr ? std::string_view(static_cast<const char*>(data), static_cast<size_t>(size))
                           : std::string_view();
  }

 private:
  void bound(int rc) {
    if (rc != SQLITE_OK && !failed_) fail(last_error());
  }
  Step fail(std::string why) {
    if (!failed_) {
      failed_ = true;
      error_ = std::move(why);
      note_failure(error_);
    }
    return Step::failed;
  }

  const Sql& sql_;
  sqlite3_stmt* stmt_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace host::storage
