#!/usr/bin/env bash
# live_board.sh -- the live-board figures: starts a board on a free loopback
# port with a fresh data directory seeded for the load (256 callers, two
# messages each, no waiting period, no charge, mail forwarding on), runs the
# load generator against it, and stops the board.
#
#   bench/live_board.sh [BUILD_DIR] [SECONDS] [SESSIONS] [MODE]
#
# MODE is change (every round a handle change, re-log and logon) or browse
# (one logon, then the dialogue walked without changing), both closed loop
# (load/dialogue_client.h); or open (every caller types a line every 1 to
# 2 s, whatever the board answers) or storm (the same, and every 8 s 20 of
# the callers log on again at once), open loop (load/open_loop.cpp).
#
# BUILD_DIR defaults to build/bench (the `bench` preset); it must hold
# vidirero-board and bench/vidirero-telnet-load.  LOAD_DIR (default
# BUILD_DIR) holds the load generators, so that a board of another build is
# measured with the same generator.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/bench}
seconds=${2:-20}
sessions=${3:-256}
mode=${4:-change}
board="$build/vidirero-board"
load_dir=${LOAD_DIR:-$build}
case "$mode" in
  change | browse) load="$load_dir/bench/vidirero-telnet-load" ;;
  open | storm) load="$load_dir/bench/vidirero-open-load" ;;
  *) echo "MODE is change, browse, open or storm" >&2; exit 2 ;;
esac
[[ -x "$board" && -x "$load" ]] || { echo "build $board and $load first" >&2; exit 2; }

work=$(mktemp -d)
trap 'kill "$board_pid" 2>/dev/null || true; wait 2>/dev/null || true; [[ -n "${KEEP_BOARD_LOG:-}" ]] && cp "$work/board.out" "$KEEP_BOARD_LOG"; rm -rf "$work"' EXIT

seed="$work/load.seed"
{
  echo "option 6 0"
  echo "option 10 0"
  echo "option 11 0"
  echo "option 17 yes"
  echo "option 13 yes"
  for ((n = 0; n < sessions; n++)); do
    handle=$(printf 'L%03dr0' "$n")
    echo "account $handle password=pw credits=1000000"
    echo "mail $handle Sysop \"First\" \"one\""
    echo "mail $handle Sysop \"Second\" \"two\""
  done
} >"$seed"

# Every caller calls from 127.0.0.1 and stays: no cap on connections not
# logged on, no logon or idle time limit.
settings="$work/board.conf"
# SYNCHRONOUS (full, the board's default, or normal) is the database's
# synchronous mode.
printf '%s\n' "unauthenticated_per_address = 0" "logon_seconds = 0" "idle_minutes = 0" \
  "synchronous = ${SYNCHRONOUS:-full}" >"$settings"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
${BOARD_WRAPPER:-} "$board" --settings "$settings" --probe --data "$work/data" --telnet "$port" --http 0 --ssh 0 --https 0 --nterms 256 --seed "$seed" \
  >"$work/board.out" 2>&1 &
board_pid=$!
for _ in $(seq 1200); do  # seeding hashes every password: allow two minutes
  grep -q "telnet 127.0.0.1 $port" "$work/board.out" 2>/dev/null && break
  sleep 0.1
done
grep -q "telnet 127.0.0.1 $port" "$work/board.out" || { cat "$work/board.out" >&2; exit 2; }

case "$mode" in
  change | browse) "$load" --port "$port" --sessions "$sessions" --seconds "$seconds" --mode "$mode" ;;
  open) "$load" --port "$port" --callers "$sessions" --seconds "$seconds" ;;
  storm) "$load" --port "$port" --callers "$sessions" --seconds "$seconds" --storm 20 --storm-every 8 ;;
esac
# The board's memory at its peak (VmHWM, with every caller on line) and
# once the load has ended (VmRSS).
grep -E '^Vm(RSS|HWM)' "/proc/$board_pid/status" | tr -s ' \t' ' ' | sed 's/^/board /'
