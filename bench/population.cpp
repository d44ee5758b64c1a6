// population.cpp -- building a seeded database in bulk.
//
// The host is opened on an empty data directory so that it creates its
// schema; the rows are then written with raw prepared statements inside one
// transaction, which is the fastest way SQLite offers.  A marker file written
// last tells a complete population from one whose building was interrupted.
#include "bench/population.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <fstream>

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

host::Status fill(long long size) {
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
    std::memset(account.handle, 0, sizeof account.handle);
    std::memcpy(account.handle, handle.data(), handle.size());
    char last_change[32] = {};
    std::memcpy(last_change, handle.data(), handle.size());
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
  }
  return host::Status::Ok();
}

}  // namespace

std::string seeded_handle(long long index) {
  char text[16];
  std::snprintf(text, sizeof text, "U%07lld", index);
  return text;
}

host::Status population_dir(long long size, std::filesystem::path* dir) {
  REQUIRES(!host::storage::database_open());
  *dir = std::filesystem::path(VIDIRERO_BENCH_DATA) / std::string("n").append(std::to_string(size));
  if (std::filesystem::exists(*dir / kMarker)) return host::Status::Ok();
  std::filesystem::remove_all(*dir);
  std::fprintf(stderr, "building a population of %lld accounts and messages in %s\n", size, dir->c_str());
  host::Settings settings = base_settings(*dir, host::storage::Synchronous::off);
  CountingEvents events;
  host::Status s = host::open(settings, events);
  if (s.ok()) s = host::storage::begin();
  if (s.ok()) s = fill(size);
  if (s.ok()) s = host::storage::commit();
  host::close();
  if (!s.ok()) return s;
  std::ofstream(*dir / kMarker) << size << "\n";
  return host::Status::Ok();
}

}  // namespace bench
