#!/usr/bin/env python3
"""board_refusals.py -- the board refuses to start on what it cannot trust,
saying which file and what to do, and stops when its database vanishes.

Each case starts from a data directory made by a clean first start and a
stop, spoils one thing, and expects the next start to fail with a message
that names the file and tells the sysop to restore it:

  * the message file vidirero.mcv missing, with a damaged byte (checksum),
    empty, or unreadable (a directory in its place);
  * the database board.db empty (0 bytes) or not a database;
  * the option file options.conf missing, emptied, or unreadable (the
    board never runs on the message file's defaults in its place);
  * a write-back journal entry whose key names another user than its
    account record (a ghost account would be made).

A new board's seed file is refused, naming its line, for mail to a
recipient the file gives no account and an option the message file does
not have or whose value is outside its range; nothing is stored.

The files a first start writes for itself (the option file, the copy of
the message file) are whole after a power cut right after it (the
kill_at_write library's power-cut record, as in the crash test).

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
import sqlite3
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

from crash_consistency import power_cut_image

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


def ghost_journal_entry(path):
    """A journal entry under a handle nobody has, holding Tester's account."""
    db = sqlite3.connect(path)
    with db:
        db.execute("INSERT INTO account_journal SELECT 'Ghost', record FROM df_accounts WHERE key = 'Tester'")
    changes = db.total_changes
    db.close()
    if changes != 1:
        raise SystemExit("no account record of Tester to copy")


CASES = [
    # (what, file spoiled, how, words the refusal must hold)
    ("message file missing", "vidirero.mcv", os.remove, "is missing"),
    ("message file damaged", "vidirero.mcv", spoil_byte, "cannot be used"),
    ("message file empty", "vidirero.mcv", empty, "cannot be used"),
    ("message file unreadable", "vidirero.mcv", make_directory_instead, "cannot be used"),
    ("database empty", "board.db", empty, "is empty (0 bytes)"),
    ("database not a database", "board.db", not_a_database, "cannot be read"),
    ("option file missing", "options.conf", os.remove, "is missing"),
    ("option file empty", "options.conf", empty, "is empty"),
    ("option file unreadable", "options.conf", make_directory_instead, "cannot be read"),
    ("journal entry of another user", "board.db", ghost_journal_entry, "holds the account of 'Tester'"),
]

SEED_CASES = [
    # (what, seed file, the line refused, words the refusal must hold)
    ("mail to an unknown recipient", SEED + 'mail Nobody Tester "Lost" "text"\n', 3, "no account line"),
    ("option outside its range", SEED + "option 6 9999\n", 3, "from 0 to 365"),
    ("option the message file lacks", "option 9998 1\n" + SEED, 1, "no option 9998"),
    ("yes/no option given a number", SEED + "option 13 7\n", 3, "does not fit"),
]


def power_cut_after_first_start(args, work, seed):
    """Cuts the power once a new board is on line; the option file and the
    message file's copy must be there, whole, in what the cut leaves."""
    data, record, start = (os.path.join(work, name) for name in ("power_cut", "power.log", "power_start"))
    os.makedirs(data)
    os.makedirs(start)
    with_options = os.path.join(work, "with_options.seed")
    with open(with_options, "w") as f:
        f.write(SEED + "option 10 10\n")
    environment = dict(os.environ, LD_PRELOAD=args.kill_library, POWER_DIR=data, POWER_LOG=record,
                       ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
    board = run_board(args.board, data, with_options, environment, wait_for="Console commands")
    board.kill()
    board.wait()
    image = power_cut_image(start, record, os.path.join(work, "power_cut_image"))
    faults = []
    for name in ("options.conf", "vidirero.mcv"):
        kept, written = os.path.join(image, name), os.path.join(data, name)
        if not os.path.exists(kept) or open(kept, "rb").read() != open(written, "rb").read():
            faults.append("a power cut after a first start lost or cut %s" % name)
    return faults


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

        for what, text, line, words in SEED_CASES:
            data = os.path.join(work, what.replace(" ", "_").replace("/", "_"))
            bad_seed = os.path.join(work, what.replace(" ", "_").replace("/", "_") + ".seed")
            with open(bad_seed, "w") as f:
                f.write(text)
            code, output = run_board(args.board, data, bad_seed)
            where = "%s:%d: " % (bad_seed, line)
            if code == 0 or where not in output or words not in output or os.path.exists(os.path.join(data, "board.db")):
                failures.append("seed with %s: exit %d, %r expected, output:\n%s" % (what, code, where, output))

        # A power cut just after a first start keeps the board's own files.
        failures += power_cut_after_first_start(args, work, seed)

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
