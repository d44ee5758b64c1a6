// private_file.cpp -- writing a secret file whole, readable by its owner
// alone (see private_file.h).
#include "host/server/board/private_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace host::server {
namespace {

// Replaces a file so that its name leads to either the old content or the whole new one. The bytes
// go to a sibling ending in .new, which is synced and then renamed over the target; the folder is
// synced last, so that the rename itself outlasts a power cut. The helper failed reads errno and
// must run before another system call changes it.
Status failed(const std::filesystem::path& file, std::string_view what) {
  return Status::Error("cannot " + std::string(what) + " " + file.string() + ": " + std::strerror(errno));
}

// Writes all of BYTES to FD.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // write may take only part of the bytes; the rest goes out in the next round.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

Status write_private_file(const std::filesystem::path& file, std::string_view bytes) {
  const std::filesystem::path temporary = file.string() + ".new";
  ::unlink(temporary.c_str());
  // O_EXCL makes sure the file is a new one with mode 0600, not an existing file with wider rights
  // or a link.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return failed(temporary, "create");
  Status s = write_all(fd, bytes) && ::fsync(fd) == 0 ? Status::Ok() : failed(temporary, "write");
  if (::close(fd) != 0 && s.ok()) s = failed(temporary, "close");
  if (s.ok() && ::rename(temporary.c_str(), file.c_str()) != 0) s = failed(file, "replace");
  if (!s.ok()) {
    ::unlink(temporary.c_str());
    return s;
  }
  // A bare file name has no parent path, so the working directory is synced.
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // From here on the new file is already in place, even when an error is returned.
  if (dir < 0) return failed(folder, "open");
  const bool synced = ::fsync(dir) == 0;
  ::close(dir);
  if (!synced) return failed(folder, "sync");
  return Status::Ok();
}

}  // namespace host::server
