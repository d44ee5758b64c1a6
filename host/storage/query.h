// query.h -- INTERNAL. One use of a cached prepared statement.
//
// A Query takes a statement from the database's cache, binds values to it,
// steps it and reads its columns; its destructor resets the statement and
// clears its bindings, so a statement is never left half-run whatever path
// the caller leaves by.  Values are only ever bound, never spliced into SQL.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "host/engine/status.h"
#include "host/storage/database.h"

namespace host::storage {

class Query {
 public:
  // SQL is the statement's text; it is compiled once per database.  When it
  // cannot be prepared, binding does nothing, step() answers false and
  // execute() an error.
  explicit Query(std::string_view sql) : stmt_(statement(sql)) {}
  ~Query() {
    if (stmt_ != nullptr) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // Parameters are numbered from 1.
  Query& text(int index, std::string_view value) {
    if (stmt_ != nullptr)
      sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Query& blob(int index, const void* data, size_t size) {
    if (stmt_ != nullptr)
      sqlite3_bind_blob64(stmt_, index, size == 0 ? "" : data, size, SQLITE_TRANSIENT);
    return *this;
  }
  Query& integer(int index, int64_t value) {
    if (stmt_ != nullptr) sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }

  // Steps once.  Returns true when a row is ready; false when done or on
  // error (execute() then tells which).
  bool step() {
    if (stmt_ == nullptr) {
      failed_ = true;
      return false;
    }
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    failed_ = rc != SQLITE_DONE;
    return false;
  }
  // Runs a statement that returns no rows.
  Status execute() {
    step();
    return failed_ ? Status::Error(last_error()) : Status::Ok();
  }
  // Rows changed by the last statement run on the database.
  int changes() const { return sqlite3_changes(db()); }

  // Columns of the current row, numbered from 0.
  int64_t column_integer(int index) const { return sqlite3_column_int64(stmt_, index); }
  std::string column_text(int index) const {
    const void* data = sqlite3_column_blob(stmt_, index);
    int size = sqlite3_column_bytes(stmt_, index);
    return data != nullptr ? std::string(static_cast<const char*>(data), static_cast<size_t>(size))
                           : std::string();
  }
  // The column's bytes; valid until the next step or the end of the Query.
  std::string_view column_bytes(int index) const {
    const void* data = sqlite3_column_blob(stmt_, index);
    int size = sqlite3_column_bytes(stmt_, index);
    return data != nullptr ? std::string_view(static_cast<const char*>(data), static_cast<size_t>(size))
                           : std::string_view();
  }

 private:
  sqlite3_stmt* stmt_;
  bool failed_ = false;
};

}  // namespace host::storage
