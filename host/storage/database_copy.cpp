// database_copy.cpp -- copying the open database with SQLite's online
// backup API (see database_copy.h).
#include "host/storage/database_copy.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host/base/requires.h"
#include "host/storage/database.h"

namespace host::storage {

Status DatabaseCopy::begin(const std::filesystem::path& target, std::unique_ptr<DatabaseCopy>* copy) {
  REQUIRES(database_open());
  // Made here, so that it is the sysop's alone from its first byte; SQLite
  // takes an empty file for a new database.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Status::Error("cannot create " + target.string() + ": " + std::strerror(errno));
  ::close(fd);
  std::unique_ptr<DatabaseCopy> made(new DatabaseCopy());
  made->path_ = target;
  if (sqlite3_open_v2(target.c_str(), &made->target_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    return Status::Error("cannot open " + target.string() + ": " +
                         (made->target_ != nullptr ? sqlite3_errmsg(made->target_) : "out of memory"));
  }
  made->backup_ = sqlite3_backup_init(made->target_, "main", db(), "main");
  if (made->backup_ == nullptr)
    return Status::Error("cannot copy the database: " + std::string(sqlite3_errmsg(made->target_)));
  *copy = std::move(made);
  return Status::Ok();
}

Status DatabaseCopy::step(int pages, bool* done) {
  REQUIRES(backup_ != nullptr && !in_transaction());
  *done = false;
  const int rc = sqlite3_backup_step(backup_, pages);
  if (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return Status::Ok();  // more to come
  if (rc != SQLITE_DONE) {
    // The copy is abandoned: the step's error says why, not its closing's.
    (void)close();
    return Status::Error("copying the database into " + path_.string() + " failed: " + sqlite3_errstr(rc));
  }
  Status s = close();
  *done = s.ok();
  return s;
}

Status DatabaseCopy::close() {
  int rc = SQLITE_OK;
  if (backup_ != nullptr) rc = sqlite3_backup_finish(backup_);
  backup_ = nullptr;
  if (target_ != nullptr && sqlite3_close(target_) != SQLITE_OK && rc == SQLITE_OK) rc = SQLITE_ERROR;
  target_ = nullptr;
  if (rc != SQLITE_OK) return Status::Error("cannot finish the copy " + path_.string() + ": " + sqlite3_errstr(rc));
  return Status::Ok();
}

DatabaseCopy::~DatabaseCopy() { (void)close(); }

}  // namespace host::storage
