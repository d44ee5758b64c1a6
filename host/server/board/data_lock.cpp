// data_lock.cpp -- the data directory's lock (see data_lock.h).
#include "host/server/board/data_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host/base/requires.h"

namespace host::server {
namespace {

// Keeps a data directory to one process by holding an flock on a file inside it. DataLock::take
// opens the file, tries the lock without waiting and writes the pid only once it has the lock, so
// a refused process leaves the holder's pid in place. The open descriptor carries the lock and
// stays in fd_ until the destructor closes it.
constexpr const char* kLockFile = "board.lock";

// The pid written in the lock file open at FD ("" when it holds none).
std::string holder_of(int fd) {
  char text[32] = {};
  const ssize_t size = pread(fd, text, sizeof text - 1, 0);
  std::string pid(text, size > 0 ? static_cast<size_t>(size) : 0);
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  return pid;
}

}  // namespace

DataLock::~DataLock() {
  if (fd_ >= 0) ::close(fd_);
}

Status DataLock::take(const std::filesystem::path& dir) {
  REQUIRES(fd_ < 0);
  const std::filesystem::path file = dir / kLockFile;
  // Without O_CLOEXEC a program started by the board would inherit the descriptor and could keep
  // the lock after the board ended.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Status::Error("cannot open " + file.string() + ": " + std::strerror(errno));
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, since the pread and close that follow may change errno.
    const int error = errno;
    const std::string holder = holder_of(fd);
    ::close(fd);
    if (error == EWOULDBLOCK)
      return Status::Error("another board (pid " + (holder.empty() ? std::string("unknown") : holder) + ") is using " +
                           dir.string());
    return Status::Error("cannot lock " + file.string() + ": " + std::strerror(error));
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  // Emptied before writing, as a shorter pid would leave digits of a longer one behind: 42 over
  // 12345 would leave 45 on a second line.
  if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    const int error = errno;
    ::close(fd);
    return Status::Error("cannot write " + file.string() + ": " + std::strerror(error));
  }
  fd_ = fd;
  return Status::Ok();
}

}  // namespace host::server
