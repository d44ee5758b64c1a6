#!/bin/sh
# compare.sh -- runs two builds of vidirero-bench size by size, one after the
# other, so that their figures are taken on the same machine at the same time.
#
#   bench/compare.sh BEFORE_BENCH AFTER_BENCH [SIZES] [CPUS]
#
# BEFORE_BENCH and AFTER_BENCH are vidirero-bench programs (each builds its
# populations under its own build directory).  SIZES is a blank-separated
# list (default "1000 100000 1000000"); CPUS the processors the runs are
# bound to with taskset (default 0-3).  Medians of 5 repetitions; each run's
# output goes to stdout, headed by the program and the size.
set -eu
before=$1
after=$2
sizes=${3:-1000 100000 1000000}
cpus=${4:-0-3}
for size in $sizes; do
  for program in "$before" "$after"; do
    echo "=== $program --sizes=$size"
    taskset -c "$cpus" "$program" --sizes="$size" --benchmark_min_time=0.3 \
      --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
  done
done
