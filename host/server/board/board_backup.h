// board_backup.h -- INTERNAL. Backups of a running board: a dated folder
// holding a consistent copy of the database (storage/database_copy.h) and
// the files beside it -- the message file, the option file, the change
// log, the settings file the board was started with (as board.conf) --
// taken while callers go on working.
//
// A backup folder is itself a data directory: a board started on it
// (`--data FOLDER`) is the board as it was, which is how a restore is done.
// It is named for the moment it was taken, YYYY-MM-DD_HHMMSS (with -2, -3
// ... after a name already used), under its parent folder; the folder is
// made with mode 0700 and its files 0600.  It is written under a name
// beginning with a dot and renamed when whole, so a folder with a dated
// name is always a whole backup.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/base/status.h"
#include "host/server/net/net.h"

namespace host::storage {
class DatabaseCopy;
}

namespace host::server {

class BoardBackup {
 public:
  // A file a backup takes beside the database: FROM, copied into the
  // backup folder as AS (a relative path).
  struct File {
    std::filesystem::path from;
    std::filesystem::path as;
  };
  using Files = std::function<std::vector<File>()>;
  // Backups of the board, copied on LOOP.  FILES gives the files a backup
  // takes beside the database, at the moment it is taken (those missing
  // are left out).
  BoardBackup(asio::io_context& loop, Files files);
  ~BoardBackup();
  BoardBackup(const BoardBackup&) = delete;
  BoardBackup& operator=(const BoardBackup&) = delete;

  using Done = std::function<void(const Status& status, const std::filesystem::path& folder)>;
  // Starts a backup into a new dated folder under PARENT (made when
  // missing); DONE(status, folder) on the loop once it is whole, or with
  // an error once it has failed (at once when it cannot begin; nothing of
  // it is then left).  The database
  // is copied a few pages per turn of the loop, the other files in the turn
  // the copy is finished, so all of them show the same moment.  False, and
  // nothing started, while a backup is being written.
  // REQUIRES: the host is open and no host call is running.
  bool start(const std::filesystem::path& parent, Done done);
  bool running() const { return copy_ != nullptr; }
  // Abandons a backup being written (removing what it wrote); DONE is not
  // called.  Called before the host closes.
  void stop();

 private:
  // Copies the next pages on the loop, then the files once the database is whole.
  void step();
  // Copies the files beside the database, renames the folder, calls DONE.
  void finish();
  // Removes what the backup wrote and calls DONE with WHY.
  void fail(const Status& why);

  asio::io_context& loop_;
  Files files_;
  std::unique_ptr<storage::DatabaseCopy> copy_;
  std::filesystem::path writing_;  // the folder being written (dot name)
  std::filesystem::path folder_;   // its name once whole
  Done done_;
  // Invalidates the posted steps of a backup stopped or finished.
  std::shared_ptr<bool> alive_;
};

// The backups under PARENT (folders of the dated name), oldest first.
std::vector<std::filesystem::path> backups_under(const std::filesystem::path& parent);
// Removes the oldest backups under PARENT so that KEEP are left; returns
// the folders removed.  KEEP 0: none is removed.
std::vector<std::filesystem::path> prune_backups(const std::filesystem::path& parent, int keep, Status* status);

}  // namespace host::server
