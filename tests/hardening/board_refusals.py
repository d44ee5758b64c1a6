#!/usr/bin/env python3
"""board_refusals.py -- the board refuses to start on what it cannot trust,
saying which file and what to do, and stops when its database vanishes.

Each case starts from a data directory made by a clean first start and a
stop, spoils one thing, and expects the next start to fail with a message
that names the file and tells the sysop to restore it:

  * the message file vidirero.mcv missing, with a damaged byte (checksum),
    empty, or unreadable (a directory in its place);
  * the database board.db empty (0 bytes) or not a database.

A second board started on the data directory of a running one is refused,
naming the pid of the first and nothing to move or restore; the first runs
on.

A first start killed while it seeds (at its first sync, through the
preloaded kill_at_write library) leaves either nothing or no board: the next
start refuses it rather than running a board with half a seed.

Last, a running board whose data directory is removed stops by itself,
saying so.

  board_refusals.py --board PATH --kill-library PATH
"""
import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

START_LIMIT = 20  # seconds a refused start may take
SEED = 'account Tester password=pw credits=10\nmail Tester Sysop "Hello" "text"\n'


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_board(board, data, seed, environment=None, wait_for=None):
    """Starts the board.  With WAIT_FOR, returns the running process once
    that text was printed; otherwise waits for it to end and returns
    (exit code, output)."""
    process = subprocess.Popen(
        [board, "--data", data, "--telnet", str(free_port()), "--http", "0", "--ssh", "0", "--https", "0", "--seed", seed],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=environment)
    if wait_for is None:
        try:
            output, _ = process.communicate(timeout=START_LIMIT)
        except subprocess.TimeoutExpired:
            process.kill()
            output, _ = process.communicate()
            return 0, output + "\n(still running after %d seconds: killed)" % START_LIMIT
        return process.returncode, output
    for line in process.stdout:
        if wait_for in line:
            return process
    raise SystemExit("the board ended before printing %r (exit %s)" % (wait_for, process.wait()))


def stop(process):
    process.send_signal(signal.SIGTERM)
    return process.wait(timeout=60)


def spoil_byte(path):
    with open(path, "r+b") as f:
        f.seek(40)
        byte = f.read(1)
        f.seek(40)
        f.write(bytes([byte[0] ^ 0x20]))


def make_directory_instead(path):
    os.remove(path)
    os.mkdir(path)


def empty(path):
    open(path, "w").close()


def not_a_database(path):
    with open(path, "wb") as f:
        f.write(b"this is not a database\n" * 400)


CASES = [
    # (what, file spoiled, how, words the refusal must hold)
    ("message file missing", "vidirero.mcv", os.remove, "is missing"),
    ("message file damaged", "vidirero.mcv", spoil_byte, "cannot be used"),
    ("message file empty", "vidirero.mcv", empty, "cannot be used"),
    ("message file unreadable", "vidirero.mcv", make_directory_instead, "cannot be used"),
    ("database empty", "board.db", empty, "is empty (0 bytes)"),
    ("database not a database", "board.db", not_a_database, "cannot be read"),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--board", required=True)
    parser.add_argument("--kill-library", required=True)
    args = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as work:
        seed = os.path.join(work, "test.seed")
        with open(seed, "w") as f:
            f.write(SEED)
        made = os.path.join(work, "made")
        if stop(run_board(args.board, made, seed, wait_for="Console commands")) != 0:
            raise SystemExit("the first start did not stop cleanly")

        for what, name, spoil, words in CASES:
            data = os.path.join(work, what.replace(" ", "_"))
            shutil.copytree(made, data)
            spoil(os.path.join(data, name))
            code, output = run_board(args.board, data, seed)
            path = os.path.join(data, name)
            if code == 0 or path not in output or words not in output or "restore" not in output:
                failures.append("%s: exit %d, output:\n%s" % (what, code, output))

        # A first start killed at its first sync, in the middle of seeding.
        data = os.path.join(work, "killed_first_start")
        environment = dict(os.environ, LD_PRELOAD=args.kill_library, KILL_AT_WRITE="1",
                           KILL_FILE="/board.db-wal",
                           ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
        code, output = run_board(args.board, data, seed, environment)
        if code != -signal.SIGKILL:
            failures.append("the first start was not killed while seeding (exit %d):\n%s" % (code, output))
        code, output = run_board(args.board, data, seed)
        if code == 0 or "lacks the board's table" not in output:
            failures.append("a first start killed while seeding: exit %d, output:\n%s" % (code, output))

        # A second board on the data directory of a running one is refused,
        # naming the first, and told nothing about moving or restoring.
        data = os.path.join(work, "second_board")
        shutil.copytree(made, data)
        first = run_board(args.board, data, seed, wait_for="Console commands")
        code, output = run_board(args.board, data, seed)
        expected = "another board (pid %d) is using %s" % (first.pid, data)
        if code == 0 or expected not in output or "restore" in output or "move" in output:
            failures.append("a second board: exit %d, %r expected, output:\n%s" % (code, expected, output))
        if stop(first) != 0:
            failures.append("the first board did not stop cleanly after a second was refused")

        # The data directory removed under a running board.
        data = os.path.join(work, "vanishing")
        shutil.copytree(made, data)
        board = run_board(args.board, data, seed, wait_for="Console commands")
        shutil.rmtree(data)
        try:
            rest, _ = board.communicate(timeout=30)
            if "has vanished" not in rest:
                failures.append("the board stopped without saying why:\n%s" % rest)
            if board.returncode == 0:
                failures.append("the board that could no longer save ended with status 0")
        except subprocess.TimeoutExpired:
            board.kill()
            failures.append("the board ran on after its data directory was removed")

    for failure in failures:
        print(failure)
    if not failures:
        print("every start-up refusal as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
