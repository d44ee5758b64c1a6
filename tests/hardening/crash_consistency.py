#!/usr/bin/env python3
"""crash_consistency.py -- kill -9 the board while users change their handles
and their mail is forwarded, start it again on what the kill left, and check
what the users would find: that the kill left what a clean stop after the
last saved action would have left.

The same callers go on changing their handles from round to round (caller n
is L<n>r0, then L<n>r1, ...), each round starting from the newest handle the
last check found.  A round starts the board on the data directory, lets the
callers run the own-change dialogue in a loop (log on, ENTER, Y, a new
handle, Y, the forwarding's closing text, ok) and kills the board with
SIGKILL: most rounds at the board's K-th write or sync to a file (a random
K, through the preloaded library kill_at_write, which tears the write it
kills at), so that kills land inside transactions, one round in four of
these at a write or sync of the change log, between the log's lines and the
commit; the other rounds after a random delay.  A kill
can also land while the board is starting (recovering the last kill).

After each kill the database and the change log are copied and the copy is
checked, so that the board's own recovery is what runs at the next start.
The copy is read as the next start will make it: the accounts of users who
were on line are those of the write-back journal.  For every caller:

  * the handles form an unbroken chain r0 ... rN: a change never lands
    without the one before it;
  * every handle but the newest is retired (flags 0x0008 set, 0x0002
    clear), the newest is not, so only the newest logs on;
  * the charge was taken once per change: rK holds the credits left after
    K+1 changes (the newest: after N);
  * the key record, held key and registry copy are under every handle of
    the chain and under no other, a cross reference under every new handle;
    last_change only under the newest;
  * the seeded messages are all still at r0 and no handle holds a message
    twice; every seeded message can be read at every handle of the chain
    (the newest after the final clean stop, which finishes a forwarding
    the kill cut short);
  * the change log holds an entry for every change of the chain (it may also
    hold entries of changes that were undone), every entry begins on a line
    of its own, and every line is a whole entry line or a torn one.

  crash_consistency.py --board PATH --kill-library PATH [--kills 30]
                       [--callers 8] [--seed N]
"""
import argparse
import collections
import os
import random
import re
import shutil
import signal
import socket
import sqlite3
import struct
import subprocess
import sys
import tempfile
import threading
import time

PROMPT = "Handle (NEW to sign up): "
MESSAGES_EACH = 2
START_CREDITS = 1000000
CHARGE = 1
KEY = "KEEP"
ROUND_LIMIT = 4.0  # seconds a round may run before a wall-clock kill
FLAG_ACTIVE, FLAG_RETIRED = 0x0002, 0x0008
# How many times each check was made, for the summary of a run.
CHECKED = collections.Counter()
LOG_HEADER = re.compile(r"\d\d/\d\d/\d{4} \d\d:\d\d:\d\d L\d{3}r\d+ changed user handle:")
LOG_CHANGE = re.compile(r"(L\d{3}r\d+) to (L\d{3}r\d+)")


def handle(n, k):
    return "L%03dr%d" % (n, k)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Caller(threading.Thread):
    """One telnet caller changing his handle until the board goes away."""

    def __init__(self, port, number, first):
        super().__init__(daemon=True)
        self.port, self.number, self.k, self.pending = port, number, first, ""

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
                while True:
                    new = handle(self.number, self.k + 1)
                    self.say(sock, handle(self.number, self.k), "Password: ")
                    self.say(sock, "pw", "Choice: ")
                    self.say(sock, "ENTER", "<36>")
                    self.say(sock, "Y", "<42>")
                    self.say(sock, new, "<51|%s>" % new)
                    self.say(sock, "Y", "<60|%s>" % new)
                    self.say(sock, "ok", PROMPT)
                    self.k += 1
        except (OSError, ConnectionError):
            return  # the board was killed


def write_seed(path, users):
    with open(path, "w") as seed:
        for option in ("6 0", "10 %d" % CHARGE, "11 0", "17 yes", "13 yes"):
            seed.write("option %s\n" % option)
        for n in range(users):
            seed.write("account %s password=pw credits=%d keys=%s\n" % (handle(n, 0), START_CREDITS, KEY))
            seed.write('registry %s "entry of %d"\n' % (handle(n, 0), n))
            for m in range(MESSAGES_EACH):
                seed.write('mail %s Sysop "Seeded %d" "text"\n' % (handle(n, 0), m))


def start_board(args, data, seed, environment):
    """Starts the board; returns (process, port), or (None, None) when it was
    killed before it was on line.  A port taken meanwhile by another program
    is tried again with another one."""
    for _ in range(5):
        started = try_start_board(args, data, seed, environment)
        if started != "port taken":
            return started
    raise SystemExit("no free port for the board")


def try_start_board(args, data, seed, environment):
    port = free_port()
    process = subprocess.Popen(
        [args.board, "--probe", "--data", data, "--telnet", str(port), "--http", "0", "--nterms", "64",
         "--seed", seed], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=environment)
    output = []
    for line in process.stdout:
        output.append(line)
        if line.startswith("Console commands"):  # on line, its signals handled
            threading.Thread(target=lambda: [None for _ in process.stdout], daemon=True).start()
            return process, port
    code = process.wait()
    if code == -signal.SIGKILL:
        return None, None
    if "Address already in use" in "".join(output):
        return "port taken"
    raise SystemExit("the board did not start (exit %s):\n%s" % (code, "".join(output[-20:])))


def copy_files(data, into):
    """Copies what a restart would read: the database, its WAL, the change log."""
    os.makedirs(into)
    for name in ("board.db", "board.db-wal", "nuvchg.log"):
        if os.path.exists(os.path.join(data, name)):
            shutil.copy(os.path.join(data, name), into)
    return into


def accounts_as_restarted(db):
    """Handle (lower case) -> (flags, credits) as the next start makes them:
    the account file under the write-back journal."""
    accounts = {}
    tables = {row[0] for row in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
    sources = ["df_accounts"] + (["account_journal"] if "account_journal" in tables else [])
    for table in sources:
        column = "key" if table == "df_accounts" else "handle"
        for key, record in db.execute("SELECT %s, record FROM %s" % (column, table)):
            flags, = struct.unpack_from("<H", record, 220)
            credits, = struct.unpack_from("<i", record, 280)
            accounts[key.lower()] = (flags, credits)
    return accounts


def keys_of(db, sql):
    return {row[0].lower() for row in db.execute(sql)}


def check_log(path, chains, faults):
    """The change log against the chains of handles."""
    lines = open(path, encoding="latin-1").read().split("\n") if os.path.exists(path) else []
    if lines and lines[-1] == "":
        lines.pop()
    logged = set()
    CHECKED["change log lines"] += len(lines)
    for number, line in enumerate(lines):
        previous = lines[number - 1] if number > 0 else ""
        change = LOG_CHANGE.fullmatch(line)
        if change:
            if not LOG_HEADER.fullmatch(previous):
                faults.append("change log line %d: %r does not follow its entry's first line" % (number + 1, line))
            logged.add((change.group(1).lower(), change.group(2).lower()))
        elif not LOG_HEADER.fullmatch(line) and number + 1 < len(lines) \
                and not LOG_HEADER.fullmatch(lines[number + 1]):
            faults.append("change log line %d: %r is neither an entry line nor torn before a new entry"
                          % (number + 1, line))
    for n, newest in chains.items():
        for k in range(newest):
            CHECKED["change log entry of a change"] += 1
            if (handle(n, k).lower(), handle(n, k + 1).lower()) not in logged:
                faults.append("change log: no entry for %s to %s" % (handle(n, k), handle(n, k + 1)))


def check(copy, users, restarted=False):
    """Returns (faults, chains) for the copied files in COPY; chains maps each
    caller to the number of his newest handle.  RESTARTED: the files are those
    of a clean stop after a start, which finished every forwarding."""
    faults, chains = [], {}
    db = sqlite3.connect(os.path.join(copy, "board.db"))
    accounts = accounts_as_restarted(db)
    parts = {
        "key record": keys_of(db, "SELECT handle FROM key_records"),
        "cross reference": keys_of(db, "SELECT handle FROM cross_references"),
        "held key": keys_of(db, "SELECT handle FROM held_keys WHERE key = '%s'" % KEY),
        "registry copy": keys_of(db, "SELECT key FROM df_galreg2"),
    }
    last_change = keys_of(db, "SELECT key FROM df_nuvlstdt")
    for n in range(users):
        prefix = handle(n, 0)[:-1].lower()
        made = sorted(int(h[len(prefix):]) for h in accounts if h.startswith(prefix))
        newest = len(made) - 1
        chains[n] = newest
        CHECKED["unbroken chain"] += 1
        if made != list(range(len(made))):
            faults.append("caller %d: broken chain of handles %s" % (n, made))
            continue
        for k in made:
            h = handle(n, k)
            flags, credits = accounts[h.lower()]
            CHECKED["retired or newest"] += 1
            CHECKED["charge taken once"] += 1
            retired = (flags & FLAG_RETIRED) != 0 and (flags & FLAG_ACTIVE) == 0
            if retired != (k < newest):
                faults.append("%s (newest r%d): flags 0x%04x, %s" % (h, newest, flags,
                              "not retired" if k < newest else "retired"))
            expected = START_CREDITS - CHARGE * min(k + 1, newest)
            if credits != expected:
                faults.append("%s (newest r%d): %d credits, %d expected" % (h, newest, credits, expected))
        for name, rows in list(parts.items()) + [("last_change", last_change)]:
            CHECKED[name + " where it belongs"] += 1
            holders = {h for h in rows if h.startswith(prefix)}
            expected = {handle(n, k).lower() for k in made if k > 0 or name != "cross reference"}
            if name == "last_change":
                expected = {handle(n, newest).lower()} if newest > 0 else set()
            for h in sorted(holders ^ expected):
                faults.append("%s (newest r%d): %s %s" % (h, newest, name, "missing" if h in expected else "present"))
        CHECKED["seeded messages kept"] += 1
        seeded = db.execute("SELECT count(*) FROM messages WHERE recipient = ? AND subject LIKE 'Seeded %'",
                            (handle(n, 0),)).fetchone()[0]
        if seeded != MESSAGES_EACH:
            faults.append("caller %d: %d of %d seeded messages left at r0" % (n, seeded, MESSAGES_EACH))
        # The newest handle's forwarding may have been cut short by the kill:
        # the next start finishes it, so it is checked after the clean stop.
        for k in made:
            if k == newest and not restarted:
                continue
            CHECKED["seeded messages at every handle"] += 1
            reachable = db.execute("SELECT count(DISTINCT subject) FROM messages WHERE recipient = ? "
                                   "AND subject LIKE 'Seeded %'", (handle(n, k),)).fetchone()[0]
            if reachable != MESSAGES_EACH:
                faults.append("%s (newest r%d): %d of %d seeded messages can be read there"
                              % (handle(n, k), newest, reachable, MESSAGES_EACH))
    CHECKED["no message twice"] += 1
    for recipient, subject, copies in db.execute(
            "SELECT recipient, subject, count(*) FROM messages GROUP BY recipient COLLATE NOCASE, subject"):
        if copies > 1:
            faults.append("%s holds %d copies of %r" % (recipient, copies, subject))
    db.close()
    check_log(os.path.join(copy, "nuvchg.log"), chains, faults)
    return faults, chains


def read_count(path):
    try:
        with open(path, "rb") as f:
            return struct.unpack("<q", f.read(8))[0]
    except (OSError, struct.error):
        return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--board", required=True)
    parser.add_argument("--kill-library", required=True, help="kill_at_write, preloaded into the board")
    parser.add_argument("--kills", type=int, default=30)
    parser.add_argument("--callers", type=int, default=8)
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    seed_value = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed_value)
    with tempfile.TemporaryDirectory() as work:
        seed, data = os.path.join(work, "load.seed"), os.path.join(work, "data")
        counter = os.path.join(work, "writes")
        write_seed(seed, args.callers)
        chains = {n: 0 for n in range(args.callers)}
        writes_per_round, at_write, in_start, changes = 0, 0, 0, 0
        for kill in range(args.kills):
            environment = dict(os.environ, LD_PRELOAD=args.kill_library, WRITE_COUNT_FILE=counter,
                               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
            # One round in four (and the first, which learns how many writes a
            # round makes) is killed by the clock, one at a write or sync of
            # the change log, the others at any write or sync.
            by_write = writes_per_round > 0 and kill % 4 != 0
            if by_write and kill % 4 == 1:
                environment.update(KILL_FILE="/nuvchg.log", KILL_AT_WRITE=str(rng.randint(1, 4 * args.callers)))
            elif by_write:
                environment["KILL_AT_WRITE"] = str(rng.randint(1, writes_per_round))
            at_write += by_write
            if os.path.exists(counter):
                os.remove(counter)
            board, port = start_board(args, data, seed, environment)
            if board is None:
                in_start += 1
            else:
                callers = [Caller(port, n, chains[n]) for n in range(args.callers)]
                for caller in callers:
                    caller.start()
                try:
                    board.wait(timeout=ROUND_LIMIT if by_write else rng.uniform(0.2, 1.5))
                except subprocess.TimeoutExpired:
                    board.send_signal(signal.SIGKILL)
                    board.wait()
                for caller in callers:
                    caller.join(timeout=30)
                if not by_write:
                    writes_per_round = max(writes_per_round, read_count(counter))
            copy = copy_files(data, os.path.join(work, "copy%d" % kill))
            faults, chains = check(copy, args.callers)
            shutil.rmtree(copy)
            changes = sum(chains.values())
            how = "by the clock" if not by_write else "at write %s%s" % (
                environment["KILL_AT_WRITE"], " of the change log" if "KILL_FILE" in environment else "")
            print("kill %d (%s): %d changes so far" % (kill + 1, how, changes), flush=True)
            if faults:
                print("random seed %d; faults after kill %d:\n  %s" % (seed_value, kill + 1, "\n  ".join(faults[:20])))
                return 1
        # The board still starts on what the last kill left, and stops cleanly
        # with nothing left in the journal.
        board, _ = start_board(args, data, seed, dict(os.environ))
        board.send_signal(signal.SIGTERM)
        if board.wait(timeout=60) != 0:
            print("the board did not stop cleanly after the last restart")
            return 1
        faults, chains = check(copy_files(data, os.path.join(work, "final")), args.callers,
                               restarted=True)
        left = sqlite3.connect(os.path.join(data, "board.db")).execute("SELECT count(*) FROM account_journal")
        if left.fetchone()[0] != 0:
            faults.append("write-backs left in the journal after a clean stop")
        if faults:
            print("faults after the clean stop:\n  " + "\n  ".join(faults[:20]))
            return 1
        if changes == 0:
            print("no change was made in any round: nothing was tested")
            return 1
        print("%d kills (%d at a write or sync, %d while starting), %d changes, 0 faults (random seed %d)"
              % (args.kills, at_write, in_start, sum(chains.values()), seed_value))
        for name, count in sorted(CHECKED.items()):
            print("  %-40s checked %8d times, 0 violations" % (name, count))
    return 0


if __name__ == "__main__":
    sys.exit(main())
