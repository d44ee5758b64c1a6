// fuzz_host.cpp -- the fuzz targets' host: its directory, the seeded state
// every input starts from, and the checks every target shares.
#include "fuzz/fuzz_host.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/module_image.h"
#include "host/base/event.h"
#include "host/engine/host.h"
#include "host/mail/mailbase.h"
#include "host/services/passwords.h"
#include "host/storage/accounts.h"
#include "host/storage/datafiles.h"

namespace fuzz {
namespace {

namespace fs = std::filesystem;

constexpr int kChannels = 8;
constexpr size_t kBlocksPerForwardingJob = 3;
// Channels 0 and 1; each can hold one forwarding job.
constexpr size_t kChannelsInUse = 2;
constexpr std::string_view kDirectoryPrefix = "vidirero-fuzz-";
// The file in the directory that the run keeps locked for its whole life
// (flock: seen by every process on the machine, released when the process
// ends, however it ends).
constexpr const char* kLockName = "held";
constexpr auto kUnlockedWhileStarting = std::chrono::minutes(2);

struct SeededUser {
  const char* handle;
  int32_t credits;
  std::vector<std::string> keys;
};
const SeededUser kUsers[] = {
    {"Fuzzop", 1000, {"RENAME", "SYSOP"}},
    {"Fuzzuser", 1000000, {"RENAME"}},
    {"Target", 0, {}},
};

// The fuzzers look for crashes and sanitizer reports, not for output.
host::DiscardedEvents events;
fs::path directory;
bool seeded = false;
// The password hash of the user each channel belongs to: it finds him again
// under whatever handle a change gave him.
std::string channel_password[2];

[[noreturn]] void fail(const char* what, const std::string& why) {
  std::fprintf(stderr, "fuzz host: %s: %s\n", what, why.c_str());
  std::abort();
}

fs::path database() { return directory / "board.db"; }
fs::path seeded_database() { return directory / "seeded.db"; }

// When DIR or a file in it last changed.
fs::file_time_type last_change(const fs::path& dir) {
  std::error_code ec;
  fs::file_time_type latest = fs::last_write_time(dir, ec);
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec))
    latest = std::max(latest, fs::last_write_time(entry.path(), ec));
  return latest;
}

// Whether the run that made DIR has ended: nobody locks its lock
// file.  A directory without one (made by an older fuzz host, or by a run
// that is just starting) counts as ended once nothing in it changed for a
// while.
bool run_ended(const fs::path& dir) {
  const int fd = ::open((dir / kLockName).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fs::file_time_type::clock::now() - last_change(dir) > kUnlockedWhileStarting;
  const bool ended = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return ended;
}

// Removes the directories of earlier runs that have ended.
void remove_stale_directories() {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::temp_directory_path(), ec)) {
    if (entry.path().filename().string().rfind(kDirectoryPrefix, 0) != 0 || !entry.is_directory(ec)) continue;
    if (run_ended(entry.path())) fs::remove_all(entry.path(), ec);
  }
}

void remove_directory_at_exit() {
  host::shutdown_module();
  host::close();
  std::error_code ec;
  fs::remove_all(directory, ec);
}

// Makes the directory of this run and holds it for the life of the process.
void make_directory() {
  remove_stale_directories();
  std::string pattern = (fs::temp_directory_path() / kDirectoryPrefix).string() + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) fail("making a directory", std::strerror(errno));
  directory = pattern;
  const int fd = ::open((directory / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) fail("holding the directory", std::strerror(errno));
  std::atexit(remove_directory_at_exit);
}

void open_host() {
  host::Settings settings;
  settings.data_dir = directory;
  settings.message_dir = VIDIRERO_MESSAGE_DIR;
  settings.nterms = kChannels;
  settings.synchronous = host::storage::Synchronous::off;
  settings.refuse_retired = true;
  settings.options = {{2, "RENAME"}, {3, "SYSOP"}, {6, "0"},
                      {10, "10"},    {17, "yes"},  {8, (directory / "nuvchg.log").string()}};
  host::Status s = host::open(settings, events);
  if (!s.ok()) fail("opening the host", s.message());
  s = host::load_module(VIDIRERO_MODULE_PATH);
  if (!s.ok()) fail("loading the module", s.message());
}

// The clear password of the seeded user N.
std::string password_of(size_t n) { return "secret" + std::to_string(n); }

void seed() {
  for (size_t n = 0; n < std::size(kUsers); ++n) {
    usracc account{};
    std::memcpy(account.handle, kUsers[n].handle, std::strlen(kUsers[n].handle));
    std::memcpy(account.class_name, "DEFAULT", 8);
    account.credits = kUsers[n].credits;
    host::Status s = host::hash_password(password_of(n), &account, host::HashCost::least);
    if (s.ok()) s = host::storage::write_account(account);
    if (s.ok() && !kUsers[n].keys.empty()) s = host::storage::give_keys(kUsers[n].handle, kUsers[n].keys);
    if (!s.ok()) fail("seeding", s.message());
    if (n < std::size(channel_password)) channel_password[n].assign(account.pwhash, sizeof account.pwhash);
  }
  std::string registry(1002, '\0');
  registry.replace(0, 8, "Fuzzuser");
  registry.replace(30, 9, "its entry");
  host::Status s = host::storage::put_record("galreg2.dat", static_cast<int>(registry.size()), registry);
  for (int n = 0; n < 3 && s.ok(); ++n) s = host::mail::add_message(kUsers[1].handle, "Target", "Subject", "text");
  if (!s.ok()) fail("seeding", s.message());
}

// The handle of the account with PASSWORD that is not retired; empty when
// there is none.
std::string current_handle(const std::string& password) {
  for (const std::string& handle : host::storage::account_handles()) {
    std::optional<usracc> account = host::storage::read_account(handle);
    if (!account || std::string(account->pwhash, sizeof account->pwhash) != password) continue;
    if ((account->flags & ACCOUNT_RETIRED) != 0 && (account->flags & ACCOUNT_ACTIVE) == 0) continue;
    return handle;
  }
  return "";
}

}  // namespace

void start_input() {
  if (!seeded) {
    make_directory();
    keep_module_image(VIDIRERO_MODULE_PATH);
    open_host();
    seed();
    seeded = true;
    host::shutdown_module();
    host::close();
    std::error_code ec;
    fs::copy_file(database(), seeded_database(), fs::copy_options::overwrite_existing, ec);
    if (ec) fail("keeping the seeded database", ec.message());
  } else {
    host::shutdown_module();
    host::close();
  }
  restore_module_image();
  std::error_code ec;
  fs::copy_file(seeded_database(), database(), fs::copy_options::overwrite_existing, ec);
  if (ec) fail("restoring the seeded database", ec.message());
  for (const char* stale : {"board.db-wal", "board.db-shm", "nuvchg.log"}) fs::remove(directory / stale, ec);
  open_host();
  ensure_logged_on(kPrivilegedChannel);
  ensure_logged_on(kPlainChannel);
}

void finish_input() {
  host::shutdown_module();
  if (host::outstanding_blocks() != 0) {
    std::fprintf(stderr, "fuzz host: after shutdown %zu memory blocks are still allocated\n",
                 host::outstanding_blocks());
    std::abort();
  }
}

bool ensure_logged_on(int channel) {
  if (host::channel_in_use(channel)) return true;
  const size_t user = channel == kPrivilegedChannel ? 0 : 1;
  const std::string handle = current_handle(channel_password[user]);
  if (handle.empty()) return false;
  return host::logon(channel, handle, password_of(user)) == host::Logon::accepted;
}

void deliver_statuses(int limit) {
  for (int n = 0; n < limit && host::deliver_next_status(); ++n) {
  }
}

void check_memory_bounded() {
  const size_t bound = kBlocksPerForwardingJob * kChannelsInUse;
  if (host::outstanding_blocks() > bound) {
    std::fprintf(stderr, "fuzz host: %zu memory blocks outstanding, at most %zu expected\n", host::outstanding_blocks(),
                 bound);
    std::abort();
  }
}

}  // namespace fuzz
