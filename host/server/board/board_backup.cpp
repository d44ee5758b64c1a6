// board_backup.cpp -- dated backup folders of a running board (see
// board_backup.h).
#include "host/server/board/board_backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <regex>
#include <utility>

#include "host/base/atomic_file.h"
#include "host/storage/database_copy.h"

namespace host::server {
namespace {

// Makes a backup in two phases on the event loop: the database is copied page by page over many
// turns, then the files beside it are copied in one go. The work goes into a dot-named folder that
// takes its dated name only by a final rename. Control runs from start() through reposted step()
// calls to finish(), or to fail() on an error, and either end hands the result to the stored
// callback. A live copy_ marks a backup as running, while alive_ lets steps already posted find
// out that theirs is over. Listing and pruning rely on the dated names alone.
constexpr const char* kDatabase = "board.db";
// Pages of the database copied per turn of the loop (4 KiB each): a few
// milliseconds, between two callers' calls.
constexpr int kPagesPerTurn = 1024;

// "2024-05-01_163005" for NOW, local time.
std::string dated_name(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d_%H%M%S", &local);
  return text;
}

Status errno_error(const std::string& what) { return Status::Error(what + ": " + std::strerror(errno)); }

// Syncs the file or folder PATH to the disk.
Status sync_path(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno_error("cannot open " + path.string());
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced ? Status::Ok() : errno_error("cannot sync " + path.string());
}

// Whether NAME is a backup folder's: YYYY-MM-DD_HHMMSS, maybe with -N.
bool is_backup_name(const std::string& name) {
  static const std::regex dated(R"(\d{4}-\d{2}-\d{2}_\d{6}(-\d+)?)");
  return std::regex_match(name, dated);
}

}  // namespace

BoardBackup::BoardBackup(asio::io_context& loop, Files files) : loop_(loop), files_(std::move(files)) {}

BoardBackup::~BoardBackup() { stop(); }

bool BoardBackup::start(const std::filesystem::path& parent, Done done) {
  if (running()) return false;
  done_ = std::move(done);
  std::error_code ec;
  if (!std::filesystem::exists(parent, ec)) {
    std::filesystem::create_directories(parent, ec);
    if (!ec) std::filesystem::permissions(parent, std::filesystem::perms::owner_all, ec);
  }
  const std::string name = dated_name(std::time(nullptr));
  std::string taken = name;
  // A second backup in the same second gets -2, the next -3, so an existing folder is never
  // reused.
  for (int n = 2; std::filesystem::exists(parent / taken, ec); ++n) taken = name + "-" + std::to_string(n);
  folder_ = parent / taken;
  writing_ = parent / ("." + taken + ".partial");
  Status s = ec ? Status::Error("cannot make " + parent.string() + ": " + ec.message()) : Status::Ok();
  if (s.ok() && ::mkdir(writing_.c_str(), 0700) != 0) s = errno_error("cannot make " + writing_.string());
  if (s.ok()) s = storage::DatabaseCopy::begin(writing_ / kDatabase, &copy_);
  // A failure here still returns true, because the callback has already been given the error;
  // false means only that another backup is running.
  if (!s.ok()) {
    fail(s);
    return true;
  }
  alive_ = std::make_shared<bool>(true);
  // The handler holds a bare this, so it checks the weak pointer first: stop(), which the
  // destructor calls too, drops alive_ and turns a step still queued into a no-op.
  asio::post(loop_, [this, alive = std::weak_ptr<bool>(alive_)] {
    if (!alive.expired()) step();
  });
  return true;
}

void BoardBackup::step() {
  bool done = false;
  Status s = copy_->step(kPagesPerTurn, &done);
  if (!s.ok()) return fail(s);
  if (done) return finish();
  // Reposting instead of looping lets other waiting handlers run between batches of 1024 pages (4
  // MiB).
  asio::post(loop_, [this, alive = std::weak_ptr<bool>(alive_)] {
    if (!alive.expired()) step();
  });
}

void BoardBackup::finish() {
  copy_.reset();
  Status s = Status::Ok();
  std::error_code ec;
  for (const File& file : files_()) {
    if (!s.ok()) break;
    if (!std::filesystem::exists(file.from, ec)) continue;
    s = copy_file_atomically(file.from, writing_ / file.as, 0600);
  }
  // The folder's entries reach the disk before the rename, and the parent is synced after it so
  // that the new name lasts too.
  if (s.ok()) s = sync_path(writing_);
  if (s.ok() && ::rename(writing_.c_str(), folder_.c_str()) != 0)
    s = errno_error("cannot rename " + writing_.string() + " to " + folder_.string());
  if (s.ok()) s = sync_path(folder_.parent_path());
  if (!s.ok()) return fail(s);
  alive_.reset();
  std::exchange(done_, {})(Status::Ok(), folder_);
}

void BoardBackup::fail(const Status& why) {
  copy_.reset();
  alive_.reset();
  std::error_code ec;
  std::filesystem::remove_all(writing_, ec);
  // done_ is emptied before the call, so a callback that starts another backup does not have its
  // new done_ wiped.
  std::exchange(done_, {})(why, folder_);
}

void BoardBackup::stop() {
  alive_.reset();
  if (!running()) return;
  copy_.reset();
  std::error_code ec;
  std::filesystem::remove_all(writing_, ec);
  done_ = {};
}

std::vector<std::filesystem::path> backups_under(const std::filesystem::path& parent) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(parent, ec)) {
    std::error_code kind;
    if (entry.is_directory(kind) && is_backup_name(entry.path().filename().string())) found.push_back(entry.path());
  }
  // The dated names sort as their moments do (a -N after its first).
  std::ranges::sort(found, [](const auto& a, const auto& b) {
    const std::string x = a.filename().string(), y = b.filename().string();
    // The first 17 characters are the date and time; within one second the shorter name goes
    // first, so -2 sorts before -10, which plain text order would reverse.
    return x.substr(0, 17) != y.substr(0, 17) ? x < y : x.size() != y.size() ? x.size() < y.size() : x < y;
  });
  return found;
}

std::vector<std::filesystem::path> prune_backups(const std::filesystem::path& parent, int keep, Status* status) {
  *status = Status::Ok();
  std::vector<std::filesystem::path> removed;
  if (keep <= 0) return removed;
  const std::vector<std::filesystem::path> found = backups_under(parent);
  // With 5 found and keep 2, n runs from 0 to 2 and the three oldest go; adding keep rather than
  // subtracting it avoids unsigned wrap-around when fewer exist.
  for (size_t n = 0; n + static_cast<size_t>(keep) < found.size(); ++n) {
    std::error_code ec;
    std::filesystem::remove_all(found[n], ec);
    if (ec) {
      *status = Status::Error("cannot remove " + found[n].string() + ": " + ec.message());
      break;
    }
    removed.push_back(found[n]);
  }
  return removed;
}

}  // namespace host::server
