// bench_main.cpp -- registers the benchmarks size by size and prints, after
// the usual table, the ratios the figures are read for: each operation
// against its storage floor, and each size against the smallest.
//
//   vidirero-bench [--sizes=1000,100000,1000000] [--data=DIR] [Google Benchmark flags]
//
// DIR holds the populations (default: bench-data in the build directory);
// one on a tmpfs measures the CPU and page work without the disk's syncs.
// With --benchmark_repetitions=N the ratios are taken between medians.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/benchmarks.h"
#include "bench/population.h"

namespace {

using bench::SessionKind;
using Body = void (*)(benchmark::State&, SessionKind);

struct Entry {
  const char* name;
  Body body;
};

// In this order for each size: every operation next to its floor.
constexpr Entry kEntries[] = {
    {"own_change", bench::own_change},
    {"own_change_floor", bench::own_change_floor},
    {"forced_change", bench::forced_change},
    {"forced_change_floor", bench::forced_change_floor},
    {"validate", bench::validate_proposal},
    {"validate_floor", bench::validate_floor},
    {"validate_floor_tx", bench::validate_floor_in_transaction},
    {"idle_line", bench::idle_line},
    {"forwarding_step", bench::forwarding_step},
    {"forwarding_step_floor", bench::forwarding_step_floor},
};

std::string run_name(const char* name, long long size, const char* variant = "") {
  return std::string(name) + "/" + std::to_string(size) + variant;
}

// Keeps each run's time per iteration, in nanoseconds, by its name.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  std::map<std::string, double> nanoseconds;

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With --benchmark_repetitions the median is kept, otherwise the one run.
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!median && run.run_type != Run::RT_Iteration) continue;
      std::string name = run.run_name.function_name;
      if (!median && medians_.contains(name)) continue;
      if (median) medians_.insert(name);
      nanoseconds[name] = run.GetAdjustedRealTime() * multiplier(run.time_unit);
    }
  }

 private:
  std::set<std::string> medians_;

  static double multiplier(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond: return 1;
      case benchmark::kMicrosecond: return 1e3;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kSecond: return 1e9;
    }
    return 1;
  }
};

void print_ratio(const RatioReporter& r, const std::string& top, const std::string& bottom) {
  auto a = r.nanoseconds.find(top);
  auto b = r.nanoseconds.find(bottom);
  if (a == r.nanoseconds.end() || b == r.nanoseconds.end() || b->second <= 0) return;
  std::printf("  %-34s / %-34s = %6.2f   (%.1f us / %.1f us)\n", top.c_str(), bottom.c_str(), a->second / b->second,
              a->second / 1e3, b->second / 1e3);
}

// Removes the first argument that starts with PREFIX from ARGV and returns
// what follows the prefix; null when there is none.
const char* take_flag(int* argc, char** argv, const char* prefix) {
  const size_t length = std::strlen(prefix);
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp(argv[i], prefix, length) != 0) continue;
    const char* value = argv[i] + length;
    for (int j = i; j + 1 < *argc; ++j) argv[j] = argv[j + 1];
    --*argc;
    return value;
  }
  return nullptr;
}

// The sizes of a comma-separated LIST ("1000,100000"); the three usual ones
// when LIST is null.
std::vector<long long> sizes_from(const char* list) {
  if (list == nullptr) return {1000, 100000, 1000000};
  std::vector<long long> sizes;
  for (const char* p = list; *p != '\0';) {
    char* end = nullptr;
    sizes.push_back(std::strtoll(p, &end, 10));
    if (end == p) break;
    p = *end == ',' ? end + 1 : end;
  }
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long long> sizes = sizes_from(take_flag(&argc, argv, "--sizes="));
  if (const char* data = take_flag(&argc, argv, "--data=")) bench::set_population_root(data);
  for (long long size : sizes) {
    for (const Entry& entry : kEntries) {
      benchmark::RegisterBenchmark(run_name(entry.name, size).c_str(), entry.body, SessionKind{size})
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);
    }
    // The own change again: without the notices to the 255 users on line,
    // and with synchronous=NORMAL and FULL (the board's default), each beside
    // its floor.
    using host::storage::Synchronous;
    const struct {
      const char* variant;
      SessionKind kind;
    } kVariants[] = {{"/quiet", {size, false, Synchronous::off, false}},
                     {"/normal", {size, false, Synchronous::normal, true}},
                     {"/full", {size, false, Synchronous::full, true}}};
    for (const auto& v : kVariants) {
      benchmark::RegisterBenchmark(run_name("own_change", size, v.variant).c_str(), bench::own_change, v.kind)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(run_name("own_change_floor", size, v.variant).c_str(), bench::own_change_floor,
                                   v.kind)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::end_session();

  std::printf("\nAgainst the storage floor (same session, side by side):\n");
  for (long long size : sizes) {
    for (const char* variant : {"", "/quiet", "/normal", "/full"})
      print_ratio(reporter, run_name("own_change", size, variant), run_name("own_change_floor", size, variant));
    print_ratio(reporter, run_name("forced_change", size), run_name("forced_change_floor", size));
    print_ratio(reporter, run_name("validate", size), run_name("validate_floor", size));
    print_ratio(reporter, run_name("validate", size), run_name("validate_floor_tx", size));
    print_ratio(reporter, run_name("forwarding_step", size), run_name("forwarding_step_floor", size));
  }
  std::printf("\nScale (each size against the smallest):\n");
  for (long long size : sizes) {
    if (size == sizes.front()) continue;
    for (const char* name : {"own_change", "forced_change", "validate", "idle_line", "forwarding_step"})
      print_ratio(reporter, run_name(name, size), run_name(name, sizes.front()));
  }
  benchmark::Shutdown();
  return 0;
}
