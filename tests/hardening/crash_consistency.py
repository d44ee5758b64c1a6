#!/usr/bin/env python3
"""crash_consistency.py -- kill -9 the board at random moments while users
change their handles and their mail is forwarded, restart it, and check that
every change is all or nothing and that no message was lost.

Each round starts the board on the same data directory, lets a fresh group
of telnet callers run the own-change dialogue in a loop (log on, ENTER, Y, a
new handle, Y, the forwarding's closing text, ok), kills the board with
SIGKILL after a random delay, and checks the database:

  * the handles of each caller form an unbroken chain L<n>r0, r1 ... rK: a
    change never lands without the one before it;
  * every new handle has all of its change (account copy, key record, cross
    reference, registry copy; the last_change record, which moves on with
    each change, under the newest handle only) and every handle that was
    never made has none of it;
  * the seeded messages are all still there, each copied at most once to
    each new handle.

  crash_consistency.py --board PATH [--kills 20] [--callers 8] [--seed N]
"""
import argparse
import os
import random
import re
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

PROMPT = "Handle (NEW to sign up): "
MESSAGES_EACH = 2


def handle(n, k):
    return "L%03dr%d" % (n, k)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Caller(threading.Thread):
    """One telnet caller changing his handle until the board goes away."""

    def __init__(self, port, number):
        super().__init__(daemon=True)
        self.port, self.number, self.pending = port, number, ""

    def await_text(self, sock, text):
        while text not in self.pending:
            data = sock.recv(65536)
            if not data:
                raise ConnectionError("closed")
            self.pending += data.replace(b"\xff\xfb\x01", b"").replace(b"\xff\xfb\x03", b"") \
                .replace(b"\xff\xfd\x1f", b"").decode("latin-1")
            self.pending = self.pending[-4096:]
        self.pending = self.pending[self.pending.index(text) + len(text):]

    def say(self, sock, line, answer):
        sock.sendall(line.encode() + b"\r\n")
        self.await_text(sock, answer)

    def run(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=30) as sock:
                self.await_text(sock, PROMPT)
                k = 0
                while True:
                    new = handle(self.number, k + 1)
                    self.say(sock, handle(self.number, k), "Password: ")
                    self.say(sock, "pw", "Choice: ")
                    self.say(sock, "ENTER", "<36>")
                    self.say(sock, "Y", "<42>")
                    self.say(sock, new, "<51|%s>" % new)
                    self.say(sock, "Y", "<60|%s>" % new)
                    self.say(sock, "ok", PROMPT)
                    k += 1
        except (OSError, ConnectionError):
            return  # the board was killed


def write_seed(path, users):
    with open(path, "w") as seed:
        for option in ("6 0", "10 0", "11 0", "17 yes", "13 yes"):
            seed.write("option %s\n" % option)
        for n in range(users):
            seed.write("account %s password=pw credits=1000\n" % handle(n, 0))
            seed.write('registry %s "entry of %d"\n' % (handle(n, 0), n))
            for m in range(MESSAGES_EACH):
                seed.write('mail %s Sysop "Seeded %d" "text"\n' % (handle(n, 0), m))


def start_board(board, data, seed):
    port = free_port()
    process = subprocess.Popen(
        [board, "--probe", "--data", data, "--telnet", str(port), "--http", "0", "--nterms", "64", "--seed", seed],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    for line in process.stdout:
        if "telnet 127.0.0.1 %d" % port in line:
            threading.Thread(target=lambda: [None for _ in process.stdout], daemon=True).start()
            return process, port
    raise SystemExit("the board did not start (exit %s)" % process.wait())


def keys_of(db, table, column):
    return {row[0].lower() for row in db.execute("SELECT %s FROM %s" % (column, table))}


def check(path, users):
    """Returns a list of faults found in the database at PATH."""
    faults = []
    db = sqlite3.connect(path)
    accounts = keys_of(db, "df_accounts", "key")
    parts = {
        "key record": keys_of(db, "key_records", "handle"),
        "cross reference": keys_of(db, "cross_references", "handle"),
        "last_change": keys_of(db, "df_nuvlstdt", "key"),
        "registry copy": keys_of(db, "df_galreg2", "key"),
    }
    changes = 0
    for n in range(users):
        present = [k for k in range(200) if handle(n, k).lower() in accounts]
        if present != list(range(len(present))):
            faults.append("caller %d: broken chain of handles %s" % (n, present))
        changes += max(len(present) - 1, 0)
        newest = len(present) - 1
        for k in range(1, 200):
            h = handle(n, k).lower()
            made = h in accounts
            for name, rows in parts.items():
                # last_change moves on with every change: only the newest handle has it.
                expected = made and (name != "last_change" or k == newest)
                if (h in rows) != expected:
                    faults.append("%s (newest r%d): %s %s" % (h, newest, name, "missing" if expected else "present"))
        seeded = db.execute("SELECT count(*) FROM messages WHERE recipient = ? AND subject LIKE 'Seeded %'",
                            (handle(n, 0),)).fetchone()[0]
        if seeded != MESSAGES_EACH:
            faults.append("caller %d: %d of %d seeded messages left" % (n, seeded, MESSAGES_EACH))
    for recipient, subject, copies in db.execute(
            "SELECT recipient, subject, count(*) FROM messages GROUP BY recipient COLLATE NOCASE, subject"):
        if copies > 1:
            faults.append("%s holds %d copies of %r" % (recipient, copies, subject))
    db.close()
    return faults, changes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--board", required=True)
    parser.add_argument("--kills", type=int, default=20)
    parser.add_argument("--callers", type=int, default=8)
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    seed_value = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed_value)
    users = args.kills * args.callers
    with tempfile.TemporaryDirectory() as work:
        seed, data = os.path.join(work, "load.seed"), os.path.join(work, "data")
        write_seed(seed, users)
        for kill in range(args.kills):
            board, port = start_board(args.board, data, seed)
            callers = [Caller(port, kill * args.callers + c) for c in range(args.callers)]
            for caller in callers:
                caller.start()
            time.sleep(rng.uniform(0.2, 1.5))
            board.send_signal(signal.SIGKILL)
            board.wait()
            for caller in callers:
                caller.join(timeout=30)
            faults, changes = check(os.path.join(data, "board.db"), users)
            print("kill %d: %d changes so far" % (kill + 1, changes), flush=True)
            if faults:
                print("random seed %d; faults after kill %d:\n  %s" % (seed_value, kill + 1, "\n  ".join(faults[:20])))
                return 1
        # The board still starts on what the last kill left, and stops cleanly.
        board, _ = start_board(args.board, data, seed)
        board.send_signal(signal.SIGTERM)
        if board.wait(timeout=60) != 0:
            print("the board did not stop cleanly after the last restart")
            return 1
        faults, changes = check(os.path.join(data, "board.db"), users)
        if faults:
            print("faults after the clean stop:\n  " + "\n  ".join(faults[:20]))
            return 1
        if changes == 0:
            print("no change was made in any round: nothing was tested")
            return 1
        print("%d kills, %d changes, every change whole, no message lost (random seed %d)"
              % (args.kills, changes, seed_value))
    return 0


if __name__ == "__main__":
    sys.exit(main())
