// database_copy.h -- INTERNAL. A consistent copy of the host's open
// database in a file of its own, made while the host goes on working
// (SQLite's online backup API).
//
// The copy is made a few pages at a time by the host's own connection,
// between host calls.  What the host writes meanwhile reaches the copy as
// it is written (SQLite keeps a copy in progress up to date with its own
// connection's writes, and starts it over when a transaction whose pages
// it took is rolled back), so once finished the copy holds the database
// exactly as the host's last commit left it.
#pragma once

#include <filesystem>
#include <memory>

#include "host/base/status.h"

struct sqlite3;
struct sqlite3_backup;

namespace host::storage {

class DatabaseCopy {
 public:
  // Starts a copy into TARGET, a new file made with mode 0600 (an existing
  // one is an error).  REQUIRES: the database is open.
  static Status begin(const std::filesystem::path& target, std::unique_ptr<DatabaseCopy>* copy);
  // Copies up to PAGES more pages; *DONE once the copy is whole and its
  // file closed and synced.  REQUIRES: no transaction is open.
  Status step(int pages, bool* done);
  // A copy not finished is abandoned: its file is left for the caller to
  // remove.
  ~DatabaseCopy();
  DatabaseCopy(const DatabaseCopy&) = delete;
  DatabaseCopy& operator=(const DatabaseCopy&) = delete;

 private:
  DatabaseCopy() = default;
  // Ends the backup and closes the copy's connection; its error, if any.
  Status close();

  sqlite3* target_ = nullptr;
  sqlite3_backup* backup_ = nullptr;
  std::filesystem::path path_;
};

}  // namespace host::storage
