// data_lock.h -- the lock a board holds on its data directory for its whole
// life, so that a second board started on the same directory is refused
// before it touches anything there.
//
// The lock is an advisory lock (flock) on the file board.lock in the data
// directory, which holds the pid of the board that has it.  The system lets
// it go when the board ends, however it ends, so a board killed or cut off
// by a power failure leaves nothing to clear by hand.
#pragma once

#include <filesystem>

#include "host/base/status.h"

namespace host::server {

class DataLock {
 public:
  DataLock() = default;
  ~DataLock();
  DataLock(const DataLock&) = delete;
  DataLock& operator=(const DataLock&) = delete;

  // Takes the lock on DIR (an existing directory) for this process and
  // writes its pid into the lock file.  Refused, naming the pid of the
  // holder, when another process holds it.  REQUIRES: not held yet.
  Status take(const std::filesystem::path& dir);

 private:
  int fd_ = -1;
};

}  // namespace host::server
