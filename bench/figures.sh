#!/usr/bin/env bash
# figures.sh -- every figure of bench/README.md in one run: vidirero-bench on
# the disk and in memory, then the live board in open loop without and with
# a logon storm and in closed loop (each caller waiting for his answers),
# one after the other on the same machine.
#
#   bench/figures.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/bench (the `bench` preset).  The populations
# are built on the first run under BUILD_DIR/bench-data (about 1 GB) and
# copied to a directory under /dev/shm for the in-memory run, which is
# removed at the end.  Settings, from the environment:
#
#   SIZES        the populations (default "1000 100000 1000000")
#   CPUS         the processors vidirero-bench is bound to (default 0-3)
#   SECONDS_LIVE the measured seconds of each live-board run (default 30)
#   TEN_MILLION  when 1, vidirero-bench also runs at 10,000,000 accounts on
#                the disk (its population, about 10 GB, is built once)
#
# Medians of 5 repetitions; each part's output is headed with "=== ", and
# the tables of bench/README.md (bench/tables.py) follow at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/bench}
sizes=${SIZES:-1000 100000 1000000}
cpus=${CPUS:-0-3}
seconds=${SECONDS_LIVE:-30}
bench="$build/bench/vidirero-bench"
[[ -x "$bench" ]] || { echo "build $bench first (cmake --preset bench && cmake --build --preset bench)" >&2; exit 2; }

memory=$(mktemp -d /dev/shm/vidirero-figures.XXXXXX)
output=$(mktemp)
trap 'rm -rf "$memory" "$output"' EXIT

# Runs vidirero-bench at the sizes given (a comma-separated list) with the
# populations under the directory given.
run_bench() {
  taskset -c "$cpus" "$bench" --sizes="$1" --data="$2" --benchmark_min_time=0.3 \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
}

# Every measurement, one after the other.
measure() {
  list=${sizes// /,}
  echo "=== $(date -u '+%F %T') on $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "=== vidirero-bench on the disk ($build/bench-data), sizes $list"
  run_bench "$list" "$build/bench-data"

  echo "=== vidirero-bench in memory ($memory), sizes $list"
  for size in $sizes; do cp -r "$build/bench-data/n$size" "$memory/"; done
  run_bench "$list" "$memory"
  rm -rf "${memory:?}"/*

  if [[ "${TEN_MILLION:-0}" == 1 ]]; then
    echo "=== vidirero-bench on the disk, 10,000,000 accounts"
    run_bench 10000000 "$build/bench-data"
  fi

  for mode in open storm change browse; do
    echo "=== the live board, $mode, $seconds s, synchronous=${SYNCHRONOUS:-full}, load average $(cut -d' ' -f1-3 /proc/loadavg)"
    bench/live_board.sh "$build" "$seconds" 256 "$mode"
  done
}

measure 2>&1 | tee "$output"
echo "=== the tables"
bench/tables.py <"$output"
