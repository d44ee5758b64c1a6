// kill_at_write.cpp -- a preloaded library (LD_PRELOAD) for the crash test:
// it counts the writes and syncs the process makes to files and kills the
// process with SIGKILL at the N-th one, so that a kill lands inside a
// transaction or between the two halves of a change rather than only at a
// moment of the wall clock.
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
//   WRITE_COUNT_FILE=F    keep the count in file F (mapped shared, so that it
//                         survives the kill), for the caller to learn how
//                         many writes a run makes.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long long kill_at = -1;
const char* only_file = nullptr;
std::atomic<long long> local_count{0};
std::atomic<long long>* count = &local_count;

__attribute__((constructor)) void read_environment() {
  if (const char* at = std::getenv("KILL_AT_WRITE")) kill_at = std::strtoll(at, nullptr, 10);
  only_file = std::getenv("KILL_FILE");
  if (const char* file = std::getenv("WRITE_COUNT_FILE")) {
    int fd = open(file, O_RDWR | O_CREAT, 0600);
    if (fd >= 0 && ftruncate(fd, sizeof(long long)) == 0) {
      void* shared = mmap(nullptr, sizeof(long long), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (shared != MAP_FAILED) count = static_cast<std::atomic<long long>*>(shared);
    }
    if (fd >= 0) close(fd);
  }
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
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
bool kill_now(int fd) { return counted_file(fd) && ++*count == kill_at; }

[[noreturn]] void die() {
  raise(SIGKILL);
  _exit(137);
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t size) {
  static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  if (regular_file(fd) && kill_now(fd)) {
    real(fd, buffer, size / 2);
    die();
  }
  return real(fd, buffer, size);
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  static auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (kill_now(fd)) {
    real(fd, buffer, size / 2, offset);
    die();
  }
  return real(fd, buffer, size, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off64_t offset) {
  static auto real = next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  if (kill_now(fd)) {
    real(fd, buffer, size / 2, offset);
    die();
  }
  return real(fd, buffer, size, offset);
}

// A stream killed at its flush writes half of its buffer (glibc's fields).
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
  return real(fd);
}

int fdatasync(int fd) {
  static auto real = next<int (*)(int)>("fdatasync");
  if (kill_now(fd)) die();
  return real(fd);
}

}  // extern "C"
