// change_log.cpp -- chglog and the change log file (see change_log.h).
#include "host/services/change_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/api/host_services.h"
#include "host/services/console.h"
#include "host/storage/change_log_entries.h"
#include "host/storage/database.h"

namespace host::services {
namespace {

using storage::ChangeLogEntry;

// Whether entries may be waiting: one was stored, an append failed, or
// this run has not looked yet (a stop may have left some).
bool entries_waiting = true;
// The files that could not be written, until they can.
std::set<std::string> failing_files;
// The files (device and inode) whose directory entry this run has synced.
std::set<std::pair<dev_t, ino_t>> named_files;

// Closes a file descriptor when it goes out of scope.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

Status failed(const std::string& what, const std::string& path) {
  return Status::Error(what + " " + path + " (" + std::strerror(errno) + ")");
}

// Runs WORK in a transaction of its own.
template <typename Work>
Status in_transaction(Work work) {
  Status s = storage::begin();
  if (!s.ok()) return s;
  s = work();
  if (s.ok()) return storage::commit();
  storage::rollback();
  return s;
}

bool ends_inside_a_line(int fd, off_t size) {
  char last = '\n';
  return size > 0 && pread(fd, &last, 1, size - 1) == 1 && last != '\n';
}

bool write_all_at(int fd, std::string_view text, off_t at) {
  while (!text.empty()) {
    const ssize_t written = pwrite(fd, text.data(), text.size(), at);
    if (written <= 0) return false;
    text.remove_prefix(static_cast<size_t>(written));
    at += written;
  }
  return true;
}

// Syncs the directory that names PATH, once per file this run.
Status name_durably(const std::string& path, const struct stat& file) {
  if (named_files.contains({file.st_dev, file.st_ino})) return Status::Ok();
  std::filesystem::path directory = std::filesystem::path(path).parent_path();
  if (directory.empty()) directory = ".";
  OpenFile dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd() < 0 || fsync(dir.fd()) != 0) return failed("cannot sync the directory of", path);
  named_files.insert({file.st_dev, file.st_ino});
  return Status::Ok();
}

// Appends ENTRIES, all for the file PATH and oldest first, and removes them
// from the database.
Status append(const std::string& path, std::span<const ChangeLogEntry> entries) {
  OpenFile file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  struct stat status {};
  if (file.fd() < 0 || fstat(file.fd(), &status) != 0) return failed("cannot open", path);
  off_t size = status.st_size;
  // An append begun before (cut short, or made without its removal) is
  // made again from where it began.
  const int64_t begun_at = entries.front().written_at;
  if (begun_at >= 0 && size > begun_at) {
    if (ftruncate(file.fd(), begun_at) != 0) return failed("cannot cut back", path);
    size = begun_at;
  }
  std::string text = ends_inside_a_line(file.fd(), size) ? "\n" : "";
  for (const ChangeLogEntry& entry : entries) text += entry.text;
  const int64_t last = entries.back().seq;
  bool marked = true;
  for (const ChangeLogEntry& entry : entries) marked = marked && entry.written_at == size;
  if (!marked) {
    Status s = in_transaction([&] { return storage::mark_change_log_entries(path, last, size); });
    if (!s.ok()) return Status::Error("cannot note the append to " + path + ": " + s.message());
  }
  if (!write_all_at(file.fd(), text, size)) {
    Status s = failed("cannot write", path);
    if (ftruncate(file.fd(), size) == 0) fsync(file.fd());
    return s;
  }
  if (fsync(file.fd()) != 0) return failed("cannot sync", path);
  Status s = name_durably(path, status);
  if (!s.ok()) return s;
  return in_transaction([&] { return storage::remove_change_log_entries(path, last); });
}

void tell_sysop(const std::string& text) {
  console_entry("CHANGE LOG", text);
  std::fprintf(stderr, "host: change log: %s\n", text.c_str());
}

// Appends the entries waiting for one file, ENTRIES, and reports what
// changed: the file could not be written, or can again.
bool write_file(const std::string& path, std::span<const ChangeLogEntry> entries) {
  Status s = append(path, entries);
  const bool was_failing = failing_files.contains(path);
  if (!s.ok()) {
    if (!was_failing)
      tell_sysop(s.message() + ": " + std::to_string(entries.size()) +
                 " entries wait in the database and are written once it can be");
    failing_files.insert(path);
    return false;
  }
  if (was_failing) {
    tell_sysop(path + " written again: " + std::to_string(entries.size()) + " entries that waited");
    failing_files.erase(path);
  }
  return true;
}

}  // namespace

void write_change_log() {
  if (!entries_waiting || !storage::database_open() || storage::in_transaction()) return;
  std::vector<ChangeLogEntry> waiting;
  if (!storage::waiting_change_log_entries(&waiting).ok()) return;  // tried again after the next call
  bool all_written = true;
  std::set<std::string> done;
  for (const ChangeLogEntry& first : waiting) {
    if (done.contains(first.path)) continue;
    done.insert(first.path);
    std::vector<ChangeLogEntry> entries;
    for (const ChangeLogEntry& entry : waiting) {
      if (entry.path == first.path) entries.push_back(entry);
    }
    all_written = write_file(first.path, entries) && all_written;
  }
  entries_waiting = !all_written;
}

}  // namespace host::services

int chglog(const char* path, const char* entry) {
  if (path == nullptr || entry == nullptr || path[0] == '\0') return 0;
  if (!host::storage::add_change_log_entry(path, entry).ok()) return 0;
  host::services::entries_waiting = true;
  return 1;
}
