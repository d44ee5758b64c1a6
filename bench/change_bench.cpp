// change_bench.cpp -- own and forced changes, validation and a bare host
// call, each beside the storage floor it is compared with.
#include <sqlite3.h>

#include <string>

#include "bench/benchmarks.h"
#include "bench/storage_floor.h"
#include "host/engine/host.h"
#include "host/storage/accounts.h"
#include "host/storage/datafiles.h"

namespace bench {
namespace {

const char* other(const char* const (&pair)[2], const char* one) {
  return std::string_view(one) == pair[0] ? pair[1] : pair[0];
}

bool has_account(const char* handle) { return host::storage::read_account(handle).has_value(); }

std::filesystem::path floor_log() { return host::settings().data_dir / "floor.log"; }

// The notice the users on line get of the floor's change, rendered once as
// message 53 renders it.
const std::string kFloorNotice = std::string("\r\n*** ") + kFloorHandles[0] + " is now " + kFloorHandles[1] + ".\r\n";

}  // namespace

long long pages_written() {
  int current = 0;
  int highest = 0;
  sqlite3_db_status(host::storage::db(), SQLITE_DBSTATUS_CACHE_WRITE, &current, &highest, 0);
  return current;
}

void report_pages(benchmark::State& state, long long pages) {
  state.counters["pages"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kAvgIterations);
}

void own_change(benchmark::State& state, SessionKind kind) {
  use_session(kind);
  const char* from = mover_handle();
  seat(from);
  long long texts_before = session_events().texts;
  long long pages = 0;
  for (auto _ : state) {
    const char* to = other(kMoverHandles, from);
    host::send_line(kMoverChannel, "Y");  // main menu: asks for the handle
    host::send_line(kMoverChannel, to);   // accepted: asks to confirm
    timed(state, &pages, [] { host::send_line(kMoverChannel, "Y"); });
    while (host::deliver_next_status()) {  // the re-log status
    }
    erase_handle(from);
    log_on_in_module(kMoverChannel, to);  // aborts unless the change was made
    checkpoint_between_calls();
    from = to;
  }
  report_pages(state, pages);
  state.counters["texts"] = benchmark::Counter(static_cast<double>(session_events().texts - texts_before),
                                               benchmark::Counter::kAvgIterations);
}

void own_change_floor(benchmark::State& state, SessionKind kind) {
  use_session(kind);
  const char* from = kFloorHandles[0];
  long long pages = 0;
  for (auto _ : state) {
    const char* to = other(kFloorHandles, from);
    timed(state, &pages, [&] {
      floor_own_change(from, to, floor_log());
      if (kind.announce) deliver_notices(kFloorNotice);
    });
    floor_forget(from);
    checkpoint_between_calls();
    from = to;
  }
  report_pages(state, pages);
  // Leave the floor's account under its first handle for the next session.
  if (std::string_view(from) != kFloorHandles[0]) {
    floor_own_change(from, kFloorHandles[0], floor_log());
    floor_forget(from);
  }
}

void forced_change(benchmark::State& state, SessionKind kind) {
  use_session(kind);
  seat(kSysop);
  const char* from = has_account(kTargetHandles[0]) ? kTargetHandles[0] : kTargetHandles[1];
  long long pages = 0;
  for (auto _ : state) {
    const char* to = other(kTargetHandles, from);
    host::send_line(kMoverChannel, "O");   // main menu: asks whose handle
    host::send_line(kMoverChannel, from);  // found: asks for the new handle
    host::send_line(kMoverChannel, to);    // accepted: asks to confirm
    timed(state, &pages, [] { host::send_line(kMoverChannel, "Y"); });
    if (!has_account(to)) {
      state.SkipWithError("the forced change was not made");
      break;
    }
    erase_handle(from);
    checkpoint_between_calls();
    from = to;
  }
  report_pages(state, pages);
}

void forced_change_floor(benchmark::State& state, SessionKind kind) {
  use_session(kind);
  const char* from = kFloorHandles[0];
  // Like the forced change's target, the floor's user has made no change
  // of his own: no last_change record moves with him.
  host::storage::remove_record("nuvlstdt.dat", from);
  long long pages = 0;
  for (auto _ : state) {
    const char* to = other(kFloorHandles, from);
    timed(state, &pages, [&] { floor_forced_change(from, to, floor_log()); });
    floor_forget(from);
    checkpoint_between_calls();
    from = to;
  }
  report_pages(state, pages);
  if (std::string_view(from) != kFloorHandles[0]) {
    floor_own_change(from, kFloorHandles[0], floor_log());
    floor_forget(from);
  }
}

void validate_proposal(benchmark::State& state, SessionKind kind) {
  use_session(kind);
  seat(mover_handle());
  host::send_line(kMoverChannel, "Y");  // main menu: asks for the handle
  long long pages = 0;
  for (auto _ : state) {
    timed(state, &pages, [] { host::send_line(kMoverChannel, "Freehandle"); });
    host::send_line(kMoverChannel, "N");  // back to the proposal
  }
}

void validate_floor(benchmark::State& state, SessionKind kind) {
  use_session(kind);
  long long pages = 0;
  for (auto _ : state) {
    timed(state, &pages, [] { benchmark::DoNotOptimize(floor_lookup("Freehandle")); });
  }
}

void validate_floor_in_transaction(benchmark::State& state, SessionKind kind) {
  use_session(kind);
  long long pages = 0;
  for (auto _ : state) {
    timed(state, &pages, [] { benchmark::DoNotOptimize(floor_lookup_in_transaction("Freehandle")); });
  }
}

void idle_line(benchmark::State& state, SessionKind kind) {
  use_session(kind);
  seat(mover_handle());
  host::send_line(kMoverChannel, "Y");
  host::send_line(kMoverChannel, "Freehandle");  // substate 4: confirmation asked
  long long pages = 0;
  for (auto _ : state) {
    timed(state, &pages, [] { host::send_line(kMoverChannel, "maybe"); });
  }
}

}  // namespace bench
