// forwarding_bench.cpp -- one step of mail forwarding after an own change.
//
// The mover is given kMoverMessages messages among the population's.  Each
// round makes a change with forward_mail on (not measured), then every
// status 240 it injects is one measured iteration: one search in the
// message base and one copy.  When the forwarding ends the mover says "ok",
// is re-logged, and his old handle with its mail is removed, so the base
// keeps its size: the copies replace the originals.
#include <utility>

#include "bench/benchmarks.h"
#include "bench/storage_floor.h"
#include "host/engine/host.h"

namespace bench {

void forwarding_step(benchmark::State& state, SessionKind kind) {
  kind.forward_mail = true;
  use_session(kind);
  const char* from = mover_handle();
  const char* to = nullptr;
  delete_mail(from);
  put_mail(from, kMoverMessages);
  seat(from);
  long long pages = 0;
  for (auto _ : state) {
    if (host::queued_statuses() == 0) {
      if (to != nullptr) {  // the last round's forwarding is over
        host::send_line(kMoverChannel, "ok");
        while (host::deliver_next_status()) {
        }
        erase_handle(from);
        log_on_in_module(kMoverChannel, to);
        from = to;
      }
      to = std::string_view(from) == kMoverHandles[0] ? kMoverHandles[1] : kMoverHandles[0];
      host::send_line(kMoverChannel, "Y");
      host::send_line(kMoverChannel, to);
      host::send_line(kMoverChannel, "Y");  // the change: forwarding starts
    }
    timed(state, &pages, [] { host::deliver_next_status(); });
    checkpoint_between_calls();
  }
  report_pages(state, pages);
  // Finish the round so that the mover and his mail are whole for the next session.
  if (to != nullptr) {
    while (host::deliver_next_status()) {
    }
    host::send_line(kMoverChannel, "ok");
    while (host::deliver_next_status()) {
    }
    erase_handle(from);
    log_on_in_module(kMoverChannel, to);
  }
}

void forwarding_step_floor(benchmark::State& state, SessionKind kind) {
  kind.forward_mail = true;
  use_session(kind);
  const char* from = kFloorHandles[0];
  const char* to = kFloorHandles[1];
  delete_mail(from);
  delete_mail(to);
  put_mail(from, kMoverMessages);
  int64_t after = 0;
  int copied = 0;
  long long pages = 0;
  for (auto _ : state) {
    if (copied == kMoverMessages) {  // the copies replace the originals
      delete_mail(from);
      std::swap(from, to);
      after = 0;
      copied = 0;
    }
    timed(state, &pages, [&] { floor_forwarding_step(from, to, &after); });
    ++copied;
    checkpoint_between_calls();
  }
  report_pages(state, pages);
  delete_mail(kFloorHandles[0]);
  delete_mail(kFloorHandles[1]);
}

}  // namespace bench
