// population.cpp -- building a seeded database in bulk.
//
// The host is opened on an empty data directory so that it creates its
// schema; the rows are then written with raw prepared statements inside one
// transaction, which is the fastest way SQLite offers.  Every table but the
// message base's recipient index is filled in the order of its key, so each
// insert appends to its b-tree; that index is dropped while the messages
// are written and made again once, by one sort, at the end.  While building
// the database has no journal and a large page cache: a build that stops
// half way leaves no marker file, and the next run builds it again from
// nothing.  The marker, written last, tells a complete population from one
// whose building was interrupted.
#include "bench/population.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/session.h"
#include "host/api/host_services.h"
#include "host/base/requires.h"
#include "host/engine/host.h"
#include "host/services/passwords.h"
#include "host/storage/database.h"
#include "host/storage/datafiles.h"

namespace bench {
namespace {

constexpr const char* kMarker = "population.complete";
// Where populations are kept (set_population_root).
std::filesystem::path population_root = VIDIRERO_BENCH_DATA;
// The build's own settings, and the board's journal given back after it.
constexpr const char* kBuildSettings = "PRAGMA journal_mode=OFF; PRAGMA cache_size=-1048576";
constexpr const char* kBoardJournal = "PRAGMA journal_mode=WAL";
// Rows between two progress lines.
constexpr long long kProgressRows = 1000000;

// Runs SQL (one or more statements) on the host's connection, outside any
// host call.
host::Status run_sql(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(host::storage::db(), sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
    return host::Status::Ok();
  host::Status failed =
      host::Status::Error(sql.substr(0, 60) + ": " + (message != nullptr ? message : "unknown error"));
  sqlite3_free(message);
  return failed;
}

// An index of the schema: its name and the statement that makes it.
struct Index {
  std::string name;
  std::string sql;
};

// The message base's own indexes, as the schema made them (the key of
// `messages` is its row id, which the inserts append to in order).
host::Status message_indexes(std::vector<Index>* found) {
  sqlite3_stmt* find = nullptr;
  if (sqlite3_prepare_v2(host::storage::db(),
                         "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'messages' AND "
                         "sql IS NOT NULL",
                         -1, &find, nullptr) != SQLITE_OK)
    return host::Status::Error("reading the indexes of messages: " + host::storage::last_error());
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(find)) == SQLITE_ROW) {
    found->push_back({reinterpret_cast<const char*>(sqlite3_column_text(find, 0)),
                      reinterpret_cast<const char*>(sqlite3_column_text(find, 1))});
  }
  sqlite3_finalize(find);
  if (rc != SQLITE_DONE) return host::Status::Error("reading the indexes of messages: " + host::storage::last_error());
  return host::Status::Ok();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A prepared insert that is bound, stepped and reset for every row.
class Inserter {
 public:
  explicit Inserter(const char* sql) { sqlite3_prepare_v2(host::storage::db(), sql, -1, &stmt_, nullptr); }
  ~Inserter() { sqlite3_finalize(stmt_); }
  Inserter(const Inserter&) = delete;
  Inserter& operator=(const Inserter&) = delete;

  Inserter& text(int index, const std::string& value) {
    sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Inserter& blob(int index, const void* data, size_t size) {
    sqlite3_bind_blob(stmt_, index, data, static_cast<int>(size), SQLITE_TRANSIENT);
    return *this;
  }
  bool run() {
    bool ok = stmt_ != nullptr && sqlite3_step(stmt_) == SQLITE_DONE;
    sqlite3_reset(stmt_);
    return ok;
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Writes SIZE rows of each kind, showing its progress on stderr.
host::Status fill(long long size) {
  const auto start = std::chrono::steady_clock::now();
  usracc account{};
  host::Status s = host::hash_password("secret", &account, host::HashCost::least);
  if (!s.ok()) return s;
  std::memcpy(account.class_name, "DEFAULT", 8);
  // The module's data files, created as the module would open them.
  host::storage::open_datafile("nuvlstdt.dat", 32);
  Inserter accounts("INSERT INTO df_accounts (key, record) VALUES (?1, ?2)");
  Inserter key_records("INSERT INTO key_records (handle) VALUES (?1)");
  Inserter held_keys("INSERT INTO held_keys (handle, key) VALUES (?1, 'MEMBER')");
  Inserter last_changes("INSERT INTO df_nuvlstdt (key, record) VALUES (?1, ?2)");
  Inserter messages("INSERT INTO messages (recipient, sender, subject, body) VALUES (?1, ?2, ?3, ?4)");
  const std::string body(200, 'm');
  uint64_t spread = 88172645463325252ull;  // xorshift: a fixed, even spread of recipients
  for (long long n = 0; n < size; ++n) {
    std::string handle = seeded_handle(n);
    // Each handle field ends in a NUL: at most HANDLE_SIZE-1 characters.
    std::memset(account.handle, 0, sizeof account.handle);
    handle.copy(account.handle, HANDLE_SIZE - 1);
    char last_change[32] = {};
    handle.copy(last_change, HANDLE_SIZE - 1);
    last_change[30] = 0x21;  // 1996-01-01, long before any waiting period
    last_change[31] = 0x20;
    spread ^= spread << 13;
    spread ^= spread >> 7;
    spread ^= spread << 17;
    std::string recipient = seeded_handle(static_cast<long long>(spread % static_cast<uint64_t>(size)));
    bool ok = accounts.text(1, handle).blob(2, &account, sizeof account).run() && key_records.text(1, handle).run() &&
              held_keys.text(1, handle).run() &&
              last_changes.text(1, handle).blob(2, last_change, sizeof last_change).run() &&
              messages.text(1, recipient)
                  .text(2, handle)
                  .text(3, "Subject " + handle)
                  .blob(4, body.data(), body.size())
                  .run();
    if (!ok) return host::Status::Error("seeding row " + handle + ": " + host::storage::last_error());
    if ((n + 1) % kProgressRows == 0 && n + 1 < size)
      std::fprintf(stderr, "  %lld of %lld rows, %.0f s\n", n + 1, size, seconds_since(start));
  }
  return host::Status::Ok();
}

// Fills the open, new database with SIZE rows of each kind, in one
// transaction, its message indexes made after the messages.
host::Status build(long long size) {
  std::vector<Index> indexes;
  host::Status s = message_indexes(&indexes);
  if (s.ok()) s = run_sql(kBuildSettings);
  if (s.ok()) {
    s = host::storage::run_in_transaction([&] {
      host::Status t = host::Status::Ok();
      for (const Index& index : indexes) {
        if (t.ok()) t = run_sql("DROP INDEX " + index.name);
      }
      if (t.ok()) t = fill(size);
      for (const Index& index : indexes) {
        if (t.ok()) t = run_sql(index.sql);
      }
      return t;
    });
  }
  if (s.ok()) s = run_sql(kBoardJournal);
  return s;
}

}  // namespace

std::string seeded_handle(long long index) {
  char text[16];
  std::snprintf(text, sizeof text, "U%07lld", index);
  return text;
}

void set_population_root(const std::filesystem::path& root) { population_root = root; }

host::Status population_dir(long long size, std::filesystem::path* dir) {
  REQUIRES(!host::storage::database_open());
  *dir = population_root / std::string("n").append(std::to_string(size));
  if (std::filesystem::exists(*dir / kMarker)) return host::Status::Ok();
  std::filesystem::remove_all(*dir);
  std::fprintf(stderr, "building a population of %lld accounts and messages in %s\n", size, dir->c_str());
  const auto start = std::chrono::steady_clock::now();
  host::Settings settings = base_settings(*dir, host::storage::Synchronous::off);
  CountingEvents events;
  host::Status s = host::open(settings, events);
  if (s.ok()) s = build(size);
  host::close();
  if (!s.ok()) return s;
  std::ofstream(*dir / kMarker) << size << "\n";
  std::fprintf(stderr, "built in %.0f s\n", seconds_since(start));
  return host::Status::Ok();
}

}  // namespace bench
