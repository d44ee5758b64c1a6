// kill_at_write.cpp -- a preloaded library (LD_PRELOAD) for the crash test:
// it counts the writes and syncs the process makes to files and kills the
// process with SIGKILL at the N-th one, so that a kill lands inside a
// transaction or between the two halves of a change rather than only at a
// moment of the wall clock.  It can also record what a power cut at that
// moment would leave, and make a disk seem full.
//
// Counted: pwrite, pwrite64 and write on regular files, fflush of a stream
// on a regular file (the C library writes a stream's buffer through its own
// internal write, which no preloaded library sees), fsync, fdatasync.
// Environment:
//   KILL_AT_WRITE=N       kill at the N-th counted call (none: never kill).
//                         A write that is killed is torn: half of its bytes
//                         are written first, as a crash in the middle of it.
//   KILL_FILE=NAME        count only the calls on files whose path ends in
//                         NAME (e.g. the change log).
//   KILL_ARM_FLAG=F       count only while file F exists (e.g. from the
//                         moment the caller types a console command).
//   WRITE_COUNT_FILE=F    keep the count in file F (mapped shared, so that it
//                         survives the kill), for the caller to learn how
//                         many writes a run makes.
//   POWER_DIR=D, POWER_LOG=F
//                         record, in F, what survives a power cut for the
//                         files directly in directory D: a write or a
//                         truncation of a file only once the file is synced
//                         (fsync or fdatasync), and the names in D only as
//                         a sync of D itself finds them (a new, renamed or
//                         removed file keeps its old name, or none, until
//                         then).  F begins with D's names as the process
//                         found them; then come the synced writes
//                         ("W ino offset length" and the bytes), truncations
//                         ("T ino length"), new files ("N ino") and the names
//                         at each sync of D ("D count", then "ino name"
//                         lines).  The caller rebuilds D from F and D's
//                         files at the start.
//   FULL_DISK_FLAG=F      while file F exists, a write that would make a
//                         file longer fails with ENOSPC (what fits within
//                         the file's size is written first), as on a full
//                         disk where the space a file already holds can
//                         still be written.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

long long kill_at = -1;
const char* only_file = nullptr;
const char* arm_flag = nullptr;
std::atomic<long long> local_count{0};
std::atomic<long long>* count = &local_count;

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// ---- the power-cut record ----

// Set by read_environment, a constructor that may run before the C++
// initializers of this file: so nothing of the record needs one.
char power_dir[4096] = "";  // "" when nothing is recorded
int power_log = -1;
const char* full_disk_flag = nullptr;
std::mutex power_mutex;

// Writes not yet synced, by inode, in the order they were made.
struct Pending {
  char kind;  // 'W' write, 'T' truncation
  off_t offset;
  std::string bytes;  // the write's
};
std::map<ino_t, std::vector<Pending>>* pending = nullptr;

void log_bytes(const std::string& text) {
  static auto real_write = next<ssize_t (*)(int, const void*, size_t)>("write");
  const char* data = text.data();
  size_t size = text.size();
  while (size > 0) {
    const ssize_t written = real_write(power_log, data, size);
    if (written <= 0) return;
    data += written;
    size -= static_cast<size_t>(written);
  }
}

// The names of the regular files directly in power_dir, as "ino name" lines
// after a "D count" line.
std::string names_now() {
  std::string lines;
  int files = 0;
  if (DIR* dir = opendir(power_dir)) {
    while (dirent* entry = readdir(dir)) {
      struct stat st;
      const std::string path = std::string(power_dir) + "/" + entry->d_name;
      if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      lines += std::to_string(st.st_ino) + " " + entry->d_name + "\n";
      ++files;
    }
    closedir(dir);
  }
  return "D " + std::to_string(files) + "\n" + lines;
}

// The path FD names.
std::string path_of(int fd) {
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t size = readlink(link, path, sizeof path - 1);
  if (size < 0) return "";
  path[size] = '\0';
  return path;
}

// Whether PATH names a file directly in power_dir.
bool recorded_path(const std::string& path) {
  const size_t size = std::strlen(power_dir);
  return size > 0 && path.size() > size + 1 && path.compare(0, size, power_dir) == 0 && path[size] == '/' &&
         path.find('/', size + 1) == std::string::npos;
}

// The inode of FD when it is a regular file recorded; 0 otherwise.
ino_t recorded_inode(int fd) {
  struct stat st;
  if (power_dir[0] == '\0' || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !recorded_path(path_of(fd))) return 0;
  return st.st_ino;
}

void note_write(int fd, const void* buffer, size_t size, off_t offset) {
  const ino_t ino = recorded_inode(fd);
  if (ino == 0 || size == 0) return;
  std::lock_guard lock(power_mutex);
  (*pending)[ino].push_back({'W', offset, std::string(static_cast<const char*>(buffer), size)});
}

void note_truncation(int fd, off_t length) {
  const ino_t ino = recorded_inode(fd);
  if (ino == 0) return;
  std::lock_guard lock(power_mutex);
  (*pending)[ino].push_back({'T', length, ""});
}

// FD is synced: its pending writes survive; a directory's names do.
void note_sync(int fd) {
  if (power_dir[0] == '\0') return;
  struct stat st;
  if (fstat(fd, &st) != 0) return;
  std::lock_guard lock(power_mutex);
  if (S_ISDIR(st.st_mode)) {
    if (path_of(fd) == power_dir) log_bytes(names_now());
    return;
  }
  auto found = pending->find(st.st_ino);
  if (found == pending->end()) return;
  std::string record;
  for (const Pending& p : found->second) {
    if (p.kind == 'W') {
      record += "W " + std::to_string(st.st_ino) + " " + std::to_string(p.offset) + " " +
                std::to_string(p.bytes.size()) + "\n" + p.bytes;
    } else {
      record += "T " + std::to_string(st.st_ino) + " " + std::to_string(p.offset) + "\n";
    }
  }
  log_bytes(record);
  pending->erase(found);
}

// A file was just opened as FD: a new file starts empty, one
// opened with O_TRUNC is emptied.
void note_open(int fd, int flags, bool existed) {
  if (fd < 0 || power_dir[0] == '\0') return;
  const ino_t ino = recorded_inode(fd);
  if (ino == 0) return;
  std::lock_guard lock(power_mutex);
  if (!existed) {
    pending->erase(ino);
    log_bytes("N " + std::to_string(ino) + "\n");
  } else if ((flags & O_TRUNC) != 0) {
    (*pending)[ino].push_back({'T', 0, ""});
  }
}

// How much of a write of SIZE bytes at OFFSET (-1: the file position, or
// the end with O_APPEND) on FD may be made; -1 when none (errno ENOSPC).
ssize_t room_for(int fd, size_t size, off_t offset) {
  if (full_disk_flag == nullptr || access(full_disk_flag, F_OK) != 0) return static_cast<ssize_t>(size);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return static_cast<ssize_t>(size);
  if (offset < 0) offset = (fcntl(fd, F_GETFL) & O_APPEND) != 0 ? st.st_size : lseek(fd, 0, SEEK_CUR);
  const off_t room = st.st_size > offset ? st.st_size - offset : 0;
  if (room == 0) {
    errno = ENOSPC;
    return -1;
  }
  return static_cast<ssize_t>(std::min<off_t>(room, static_cast<off_t>(size)));
}

__attribute__((constructor)) void read_environment() {
  if (const char* at = std::getenv("KILL_AT_WRITE")) kill_at = std::strtoll(at, nullptr, 10);
  only_file = std::getenv("KILL_FILE");
  arm_flag = std::getenv("KILL_ARM_FLAG");
  full_disk_flag = std::getenv("FULL_DISK_FLAG");
  const char* dir = std::getenv("POWER_DIR");
  const char* log = std::getenv("POWER_LOG");
  if (dir != nullptr && log != nullptr) {
    power_log = open(log, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (power_log >= 0 && realpath(dir, power_dir) != nullptr) {
      pending = new std::map<ino_t, std::vector<Pending>>;
      log_bytes(names_now());
    } else {
      power_dir[0] = '\0';
    }
  }
  if (const char* file = std::getenv("WRITE_COUNT_FILE")) {
    int fd = open(file, O_RDWR | O_CREAT, 0600);
    if (fd >= 0 && ftruncate(fd, sizeof(long long)) == 0) {
      void* shared = mmap(nullptr, sizeof(long long), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (shared != MAP_FAILED) count = static_cast<std::atomic<long long>*>(shared);
    }
    if (fd >= 0) close(fd);
  }
}

bool regular_file(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Does FD's path end in KILL_FILE (always, without one)?
bool counted_file(int fd) {
  if (only_file == nullptr) return true;
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t size = readlink(link, path, sizeof path - 1);
  if (size < 0) return false;
  path[size] = '\0';
  const size_t name = std::strlen(only_file);
  return static_cast<size_t>(size) >= name && std::strcmp(path + size - name, only_file) == 0;
}

// Counts one call on FD; true when this is the one to kill at.
bool kill_now(int fd) {
  if (arm_flag != nullptr && access(arm_flag, F_OK) != 0) return false;
  return counted_file(fd) && ++*count == kill_at;
}

[[noreturn]] void die() {
  raise(SIGKILL);
  _exit(137);
}

// The offset a write() on FD is about to write at.
off_t write_position(int fd) {
  struct stat st;
  if ((fcntl(fd, F_GETFL) & O_APPEND) != 0 && fstat(fd, &st) == 0) return st.st_size;
  return lseek(fd, 0, SEEK_CUR);
}

// Whether PATH (relative to directory DIRFD) names an existing file.
bool exists_at(int dirfd, const char* path) {
  struct stat st;
  return fstatat(dirfd, path, &st, 0) == 0;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t size) {
  static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  if (!regular_file(fd)) return real(fd, buffer, size);
  if (kill_now(fd)) {
    real(fd, buffer, size / 2);
    die();
  }
  const ssize_t room = room_for(fd, size, -1);
  if (room < 0) return -1;
  const off_t at = power_dir[0] == '\0' ? 0 : write_position(fd);
  const ssize_t written = real(fd, buffer, static_cast<size_t>(room));
  if (written > 0) note_write(fd, buffer, static_cast<size_t>(written), at);
  return written;
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  static auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (kill_now(fd)) {
    real(fd, buffer, size / 2, offset);
    die();
  }
  const ssize_t room = room_for(fd, size, offset);
  if (room < 0) return -1;
  const ssize_t written = real(fd, buffer, static_cast<size_t>(room), offset);
  if (written > 0) note_write(fd, buffer, static_cast<size_t>(written), offset);
  return written;
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off64_t offset) {
  static auto real = next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  if (kill_now(fd)) {
    real(fd, buffer, size / 2, offset);
    die();
  }
  const ssize_t room = room_for(fd, size, offset);
  if (room < 0) return -1;
  const ssize_t written = real(fd, buffer, static_cast<size_t>(room), offset);
  if (written > 0) note_write(fd, buffer, static_cast<size_t>(written), offset);
  return written;
}

// A stream killed at its flush writes half of its buffer (glibc's fields).
// What a stream writes is not in the power-cut record: the board's files
// in the recorded directory are written with write and pwrite.
int fflush(FILE* stream) {
  static auto real = next<int (*)(FILE*)>("fflush");
  const int fd = stream != nullptr ? fileno(stream) : -1;
  if (fd >= 0 && regular_file(fd) && kill_now(fd)) {
    static auto real_write = next<ssize_t (*)(int, const void*, size_t)>("write");
    real_write(fd, stream->_IO_write_base, static_cast<size_t>(stream->_IO_write_ptr - stream->_IO_write_base) / 2);
    die();
  }
  return real(stream);
}

int fsync(int fd) {
  static auto real = next<int (*)(int)>("fsync");
  if (kill_now(fd)) die();
  const int result = real(fd);
  if (result == 0) note_sync(fd);
  return result;
}

int fdatasync(int fd) {
  static auto real = next<int (*)(int)>("fdatasync");
  if (kill_now(fd)) die();
  const int result = real(fd);
  if (result == 0) note_sync(fd);
  return result;
}

int ftruncate(int fd, off_t length) {
  static auto real = next<int (*)(int, off_t)>("ftruncate");
  const int result = real(fd, length);
  if (result == 0) note_truncation(fd, length);
  return result;
}

int ftruncate64(int fd, off64_t length) {
  static auto real = next<int (*)(int, off64_t)>("ftruncate64");
  const int result = real(fd, length);
  if (result == 0) note_truncation(fd, length);
  return result;
}

// The mode argument of an open that creates.
#define OPEN_MODE(flags, mode)                         \
  do {                                                 \
    if (((flags) & (O_CREAT | O_TMPFILE)) != 0) {      \
      va_list args;                                    \
      va_start(args, flags);                           \
      (mode) = static_cast<mode_t>(va_arg(args, int)); \
      va_end(args);                                    \
    }                                                  \
  } while (0)

int open(const char* path, int flags, ...) {
  static auto real = next<int (*)(const char*, int, ...)>("open");
  mode_t mode = 0;
  OPEN_MODE(flags, mode);
  const bool existed = exists_at(AT_FDCWD, path);
  const int fd = real(path, flags, mode);
  note_open(fd, flags, existed);
  return fd;
}

int open64(const char* path, int flags, ...) {
  static auto real = next<int (*)(const char*, int, ...)>("open64");
  mode_t mode = 0;
  OPEN_MODE(flags, mode);
  const bool existed = exists_at(AT_FDCWD, path);
  const int fd = real(path, flags, mode);
  note_open(fd, flags, existed);
  return fd;
}

int openat(int dirfd, const char* path, int flags, ...) {
  static auto real = next<int (*)(int, const char*, int, ...)>("openat");
  mode_t mode = 0;
  OPEN_MODE(flags, mode);
  const bool existed = exists_at(dirfd, path);
  const int fd = real(dirfd, path, flags, mode);
  note_open(fd, flags, existed);
  return fd;
}

}  // extern "C"
