// atomic_file.cpp -- temporary file, sync, rename, directory sync (see
// atomic_file.h).
#include "host/base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace host {
namespace {

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes it now; returns whether the close succeeded.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

Status failure(const std::filesystem::path& file, const char* step, int error) {
  return Status::Error("cannot write " + file.string() + " (" + step + ": " + std::strerror(error) + ")");
}

// Writes BYTES to FD whole, going on after a short write or a signal.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Writes BYTES to the temporary file TEMPORARY and syncs it.
Status write_synced(const std::filesystem::path& file, const std::filesystem::path& temporary, std::string_view bytes,
                    mode_t mode) {
  Descriptor out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (out.get() < 0) return failure(file, "create a temporary file", errno);
  // O_CREAT neither keeps to MODE under the umask nor changes the mode of
  // a temporary file a crash left behind.
  if (::fchmod(out.get(), mode) != 0) return failure(file, "set its mode", errno);
  if (!write_all(out.get(), bytes)) return failure(file, "write", errno == 0 ? ENOSPC : errno);
  if (::fsync(out.get()) != 0) return failure(file, "sync", errno);
  if (!out.close()) return failure(file, "close", errno);
  return Status::Ok();
}

}  // namespace

Status write_file_atomically(const std::filesystem::path& file, std::string_view bytes, mode_t mode) {
  std::filesystem::path temporary = file;
  temporary += ".tmp";
  Status s = write_synced(file, temporary, bytes, mode);
  if (s.ok() && std::rename(temporary.c_str(), file.c_str()) != 0) s = failure(file, "rename", errno);
  if (!s.ok()) {
    ::unlink(temporary.c_str());
    return s;
  }
  const std::filesystem::path parent = file.parent_path().empty() ? "." : file.parent_path();
  Descriptor directory(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) return failure(file, "open its directory", errno);
  if (::fsync(directory.get()) != 0) return failure(file, "sync its directory", errno);
  return Status::Ok();
}

Status copy_file_atomically(const std::filesystem::path& from, const std::filesystem::path& file, mode_t mode) {
  std::ifstream in(from, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  if (!in || in.bad()) return Status::Error("cannot read " + from.string());
  return write_file_atomically(file, bytes.view(), mode);
}

}  // namespace host
