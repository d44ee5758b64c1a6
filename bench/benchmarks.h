// benchmarks.h -- the measured operations, each paired with its floor.
//
// Every function is one Google Benchmark body working in the session it is
// given (bench_main.cpp registers them, size by size, so that each
// operation and its floor run side by side on the same open database).
// Iteration times are taken by hand around the one host call measured; the
// steps that set up the next iteration or undo the last are not counted.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/session.h"

namespace bench {

// Pages SQLite has written for the host's connection so far.
long long pages_written();

// Times one call of WORK into STATE's current iteration and adds the pages
// it wrote to *PAGES.
template <typename Work>
void timed(benchmark::State& state, long long* pages, Work&& work) {
  const long long pages_before = pages_written();
  const auto start = std::chrono::steady_clock::now();
  work();
  state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  *pages += pages_written() - pages_before;
}

// Shows PAGES, the pages written by STATE's timed calls, per iteration.
void report_pages(benchmark::State& state, long long pages);

// The whole own change: the confirming "Y" in substate 4 (check, charge,
// copy, keys, last_change, registry, log, notices to 255 users, console).
void own_change(benchmark::State& state, SessionKind kind);
void own_change_floor(benchmark::State& state, SessionKind kind);
// A forced change of an absent user: the confirming "Y" in substate 7.
void forced_change(benchmark::State& state, SessionKind kind);
void forced_change_floor(benchmark::State& state, SessionKind kind);
// A free proposal typed in substate 2: validate_handle and message 51.
void validate_proposal(benchmark::State& state, SessionKind kind);
void validate_floor(benchmark::State& state, SessionKind kind);
void validate_floor_in_transaction(benchmark::State& state, SessionKind kind);
// A line that touches no storage (substate 4, "maybe"): the cost of one
// host call into the module and its output.
void idle_line(benchmark::State& state, SessionKind kind);
// One forwarding step: one status 240 delivered (search, copy of a message).
void forwarding_step(benchmark::State& state, SessionKind kind);
// Its floor: the next message of a mailbox found through the index and its
// copy inserted, in one transaction.
void forwarding_step_floor(benchmark::State& state, SessionKind kind);

}  // namespace bench
