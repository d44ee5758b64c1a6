// session.cpp -- opening, seeding and closing the benchmarks' host.
#include "bench/session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>

#include "bench/population.h"
#include "bench/storage_floor.h"
#include "host/mail/mailbase.h"
#include "host/storage/accounts.h"
#include "host/storage/database.h"
#include "host/storage/datafiles.h"
#include "host/storage/query.h"

namespace bench {
namespace {

// Channel 0 is kept for the mover; the crowd takes 1 to kChannels - 1.
constexpr int kChannels = MAX_CHANNELS;
// The length in bytes of a galreg2.dat record, which put_registry() fills out with NULs.
constexpr int kRegistrySize = 1002;

// The kind of the session now open, empty when there is none. use_session() sets it last, once the
// whole setup has succeeded.
std::optional<SessionKind> running;
// One sink serves every session and is not reset between them, so the count for a stretch of work
// is the difference of two readings.
CountingEvents events_sink;
// The populations opened, and so checked page by page, in this run: the
// sessions that reopen them check only their tables.
std::set<long long> checked_sizes;

// The record starts zeroed and the handle is copied without its NUL, so HANDLE must be shorter
// than the handle field. The 8 bytes of the class name include the NUL.
void store_account(std::string_view handle, int32_t credits, const std::vector<std::string>& keys) {
  usracc account{};
  std::memcpy(account.handle, handle.data(), handle.size());
  std::memcpy(account.class_name, "DEFAULT", 8);
  // The seeded users' password hash, without paying for yescrypt again.
  std::optional<usracc> seeded = host::storage::read_account(seeded_handle(0));
  // fill() in population.cpp hashed "secret" for the seeded accounts, the same password
  // log_on_in_module() gives.
  if (seeded) std::memcpy(account.pwhash, seeded->pwhash, sizeof account.pwhash);
  account.credits = credits;
  require(host::storage::write_account(account), "storing a benchmark account");
  require(host::storage::give_keys(handle, keys), "giving keys");
}

// Both names of each pair are erased, because an earlier run may have left the account under
// either. Only the first is stored again, which leaves the second free as the name to change to.
void seed_own_accounts() {
  for (const char* handle : {kMoverHandles[0], kMoverHandles[1], kTargetHandles[0], kTargetHandles[1], kFloorHandles[0],
                             kFloorHandles[1], kSysop})
    erase_handle(handle);
  store_account(kMoverHandles[0], 1000000000, {"RENAME"});
  put_registry(kMoverHandles[0]);
  store_account(kTargetHandles[0], 0, {"MEMBER"});
  store_account(kFloorHandles[0], 1000000000, {"RENAME"});
  put_registry(kFloorHandles[0]);
  store_account(kSysop, 0, {"RENAME", "SYSOP"});
}

}  // namespace

void require(const host::Status& s, const char* what) {
  if (s.ok()) return;
  std::fprintf(stderr, "benchmark setup failed, %s: %s\n", what, s.message().c_str());
  std::exit(2);
}

host::Settings base_settings(const std::filesystem::path& data_dir, host::storage::Synchronous synchronous) {
  host::Settings settings;
  settings.data_dir = data_dir;
  settings.message_dir = VIDIRERO_MESSAGE_DIR;
  settings.nterms = kChannels;
  settings.synchronous = synchronous;
  // Keyed by option number. The values of 13 and 17 are only starting values: use_session() sets
  // them again from the SessionKind.
  settings.options = {
      {2, "RENAME"},
      {3, "SYSOP"},
      {6, "0"},
      {10, "10"},
      {11, "0"},
      {13, "yes"},
      {14, "no"},
      {9, "yes"},
      {18, "yes"},
      {17, "no"},
      {8, (data_dir / "nuvchg.log").string()},
  };
  return settings;
}

void use_session(const SessionKind& kind) {
  // An empty running compares unequal to any kind, so the first call goes on to open a host.
  if (running == kind) return;
  // Must come before population_dir(), which requires that no database is open.
  end_session();
  std::filesystem::path dir;
  require(population_dir(kind.size, &dir), "building the population");
  host::Settings settings = base_settings(dir, kind.synchronous);
  settings.options[17] = kind.forward_mail ? "yes" : "no";
  settings.options[13] = kind.announce ? "yes" : "no";
  // Keyed by size alone, since kinds that differ only in options or synchronous setting share one
  // data directory.
  if (checked_sizes.contains(kind.size)) settings.open_check = host::OpenCheck::tables;
  std::filesystem::remove(dir / "nuvchg.log");
  const auto opening = std::chrono::steady_clock::now();
  require(host::open(settings, events_sink), "opening the host");
  std::fprintf(stderr, "opened the board of %lld accounts in %.2f s%s\n", kind.size,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - opening).count(),
               settings.open_check == host::OpenCheck::pages ? " (every page checked)" : "");
  checked_sizes.insert(kind.size);
  require(host::load_module(VIDIRERO_MODULE_PATH), "loading the module");
  // Seeds in one transaction. The lambda can return Ok without a test because a failed require()
  // inside it ends the program.
  require(host::storage::run_in_transaction([] {
            seed_own_accounts();
            return host::Status::Ok();
          }),
          "seeding");
  // Channel 1 gets U0000000, channel 2 gets U0000001 and so on, so the population must hold at
  // least kChannels - 1 accounts or a logon is refused and the program stops.
  for (int channel = 1; channel < kChannels; ++channel) {
    if (host::logon(channel, seeded_handle(channel - 1), "secret") != host::Logon::accepted)
      require(host::Status::Error("logon refused"), "logging the crowd on");
  }
  running = kind;
}

const CountingEvents& session_events() { return events_sink; }

// A change of handle moves the account from one name to the other, so the name is looked up afresh
// on each call. The second is returned whenever the first has no account, without a look at
// whether it has one itself.
const char* mover_handle() {
  return host::storage::read_account(kMoverHandles[0]) ? kMoverHandles[0] : kMoverHandles[1];
}

void seat(std::string_view handle) {
  host::logoff(kMoverChannel);
  log_on_in_module(kMoverChannel, handle);
}

// Does nothing when no session is open, so use_session() can call it before the first one. The
// module is shut down while the host is still open.
void end_session() {
  if (!running) return;
  floor_release();
  host::shutdown_module();
  host::close();
  running.reset();
}

void erase_handle(std::string_view handle) {
  host::storage::erase_account(handle);
  require(host::storage::erase_keys(handle), "erasing a benchmark handle's keys");
  for (const char* file : {"nuvlstdt.dat", "nuvalert.dat", "galreg2.dat"}) host::storage::remove_record(file, handle);
  delete_mail(handle);
}

// Goes straight to the sink and not through the host, so each call adds kChannels - 1 to the
// sink's texts.
void deliver_notices(std::string_view text) {
  for (int channel = 1; channel < kChannels; ++channel)
    events_sink.take({.kind = host::Event::Kind::inject, .channel = channel, .text = text});
}

void checkpoint_between_calls() { require(host::storage::checkpoint_if_due(), "checkpointing"); }

// The handle starts at byte 0 and the 20 characters of text at byte 30, with NULs elsewhere.
// "Movera" fills bytes 0 to 5; a handle of 30 or more would run into the text.
void put_registry(std::string_view handle) {
  std::string entry(kRegistrySize, '\0');
  entry.replace(0, handle.size(), handle);
  entry.replace(30, 20, "registry entry text.");
  require(host::storage::put_record("galreg2.dat", kRegistrySize, entry), "storing a registry entry");
}

// The senders are the first COUNT seeded handles, and the body is 200 characters long, like those
// of the population.
void put_mail(std::string_view handle, int count) {
  for (int n = 0; n < count; ++n)
    require(host::mail::add_message(handle, seeded_handle(n), "Subject", std::string(200, 'm')), "storing mail");
}

void delete_mail(std::string_view handle) {
  static const host::storage::Sql kDeleteMail("DELETE FROM messages WHERE recipient = ?1");
  host::storage::Query erase(kDeleteMail);
  require(erase.text(1, handle).execute(), "deleting mail");
}

void log_on_in_module(int channel, std::string_view handle) {
  if (host::logon(channel, handle, "secret") != host::Logon::accepted)
    require(host::Status::Error("logon refused for " + std::string(handle)), "logging on");
  host::enter_module(channel);
}

// Delivers until the queue is empty, so statuses queued during a delivery are also handled before
// this returns, and a caller that times it measures all the work of the line.
void type(int channel, std::string_view line) {
  host::send_line(channel, line);
  while (host::deliver_next_status()) {
  }
}

}  // namespace bench
