#!/usr/bin/env python3
"""crash_consistency.py -- kill -9 the board, or cut its power, while users
change their handles and their mail is forwarded, start it again on what
that left, and check what the users would find: that the stop left what a
clean stop after the last saved action would have left.

The same callers go on changing their handles from round to round (caller n
is L<n>r0, then L<n>r1, ...), each round starting from the newest handle the
last check found.  A round starts the board on the data directory, lets the
callers run the own-change dialogue in a loop (log on, ENTER, Y, a new
handle, Y, the forwarding's closing text, ok) and stops the board with
SIGKILL: most rounds at the board's K-th write or sync to a file (a random
K, through the preloaded library kill_at_write, which tears the write it
kills at), so that kills land inside transactions, one round in four of
these at a write or sync of the change log; the other rounds after a random
delay.  A kill can also land while the board is starting (recovering the
last kill).  Three rounds in eight are power cuts: kill_at_write records
what was made durable (a file's writes once it is synced, the directory's
names once the directory is synced) and the next round starts on only that;
in half of the power-cut rounds at the change log, the log is moved away
from the running board once it is on line (as a sysop rotating it), so
that the board makes a new one.  Some rounds (one in four, a third of them
power cuts) are console rounds: while the callers go on, the sysop types on
the board's standard input `purge` (and `yes`), `movemail` of a mailbox to
another account and `release` (and `yes`) of a handle a purge reserved, one
after the other, and the kill lands at the K-th write or sync counted from
the moment he types the last line of one of them, each in turn
(kill_at_write's KILL_ARM_FLAG).  Last come rounds
in which the disk fills for a second or so (kill_at_write fails every write
that would make a file longer) and frees again, ended by a clean stop; a
logon is tried on the full disk and then until one works after it frees,
and how long that took is printed.

After each stop the files are copied (or, after a power cut, rebuilt from
the record) and the copy is checked; the board's own recovery is what runs
at the next start.  The copy is read as the next start will make them: the
accounts of users who were on line are those of the write-back journal.
For every caller:

  * every change the board acknowledged (message 58 after the last Y) is
    kept;
  * the handles form an unbroken chain r0 ... rN: a change never lands
    without the one before it;
  * every handle but the newest is retired (flags 0x0008 set, 0x0002
    clear), the newest is not, so only the newest logs on;
  * the charge was taken once per change: rK holds the credits left after
    K+1 changes (the newest: after N);
  * the key record, held key and registry copy are under every handle of
    the chain and under no other, a cross reference under every new handle;
    last_change only under the newest;
  * a handle of the chain but the newest may have been purged, whole: no
    account, no key record or held key, no cross reference, its handle
    reserved, its registry copy and mail kept; an account is never both
    there and reserved;
  * the seeded messages are all still at r0 and no handle holds a message
    twice; every seeded message can be read at every handle of the chain
    (the newest once a start has finished a forwarding the stop cut short).

The console's fixtures, seeded apart from the callers: the retired
accounts P00... (purged by the purge rounds, then released one by one),
each with HELD messages, are each whole (account, key record, mail, not
reserved), purged whole (reserved, mail kept, nothing else) or released
whole (nothing at all); the mailboxes M00... each hold their HELD messages,
or the account Dest holds all of them, never a part in each.

At the next start, once the board is on line and before the callers come,
the files are checked again, with the change log: it holds exactly one
whole entry for every change of every chain, on lines of their own, and no
other line (no entry of an undone change, no torn line).  The same is
checked after each full-disk round and after the final clean stop.

  crash_consistency.py --board PATH --kill-library PATH [--kills 30]
                       [--full-disk-rounds 2] [--callers 8] [--seed N]
                       [--settings FILE]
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
NOT_SAVED = "could not save your last action"
ROUND_LIMIT = 4.0  # seconds a round may run before a wall-clock kill
FLAG_ACTIVE, FLAG_RETIRED = 0x0002, 0x0008
HELD = 20  # messages of each console fixture
FIXTURES = 8  # retired accounts P.. and mailboxes M.. seeded for the console
DEST = "Dest"
# Console rounds: the kill, counted from the last line of the command it is
# aimed at, lands within this many writes and syncs (a purge makes a
# transaction for each account, movemail and release one in all).
CONSOLE_WRITES = {"purge": 200, "movemail": 8, "release": 8}
CONSOLE_TARGETS = ("purge", "movemail", "release")
# What the console rounds' kills landed in ("purge", "movemail", "release",
# or "after the commands").
CONSOLE_KILLS = collections.Counter()
# What the last check found of the fixtures: the P.. purged and not
# released, the M.. not moved.
FOUND = {"present": [], "purged": [], "unmoved": []}
# How many times each check was made, for the summary of a run.
CHECKED = collections.Counter()
# Where the rounds that rotate the change log (move it away, so that the
# board makes a new one) keep what it held.
ROTATED_LOG = ""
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
        self.acknowledged = first  # the newest handle the board said was made

    def await_text(self, sock, text):
        while text not in self.pending:
            data = sock.recv(65536)
            if not data:
                raise ConnectionError("closed")
            self.pending += data.replace(b"\xff\xfb\x01", b"").replace(b"\xff\xfb\x03", b"") \
                .replace(b"\xff\xfd\x1f", b"").decode("latin-1")
            self.pending = self.pending[-4096:]
            if NOT_SAVED in self.pending:
                raise ConnectionError("a call was not saved (a full disk)")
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
                    self.say(sock, "Y", "<58>")
                    self.acknowledged = self.k + 1
                    self.await_text(sock, "<60|%s>" % new)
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
        seed.write("account %s password=pw credits=%d\n" % (DEST, START_CREDITS))
        for n in range(FIXTURES):
            seed.write("account P%02d password=pw keys=%s flags=0x%04x\n" % (n, KEY, FLAG_RETIRED))
            seed.write("account M%02d password=pw\n" % n)
            for m in range(HELD):
                seed.write('mail P%02d Sysop "Held P%02d %d" "text"\n' % (n, n, m))
                seed.write('mail M%02d Sysop "Box M%02d %d" "text"\n' % (n, n, m))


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
    command = [args.board, "--probe", "--data", data, "--telnet", str(port), "--http", "0", "--ssh", "0", "--https", "0",
               "--nterms", "64", "--seed", seed]
    if args.settings:
        command += ["--settings", args.settings]
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, env=environment)
    output = []
    for line in process.stdout:
        output.append(line)
        if line.startswith("Console commands"):  # on line, its signals handled
            process.output = output
            threading.Thread(target=lambda: [output.append(more) for more in process.stdout], daemon=True).start()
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


def power_cut_image(start, record, into):
    """Makes in INTO the files a power cut leaves: the files of START (the
    directory as the board found it) changed by what RECORD (kill_at_write's
    POWER_LOG) says was synced, under the names the last sync of the
    directory (or the start) gave them."""
    data = open(record, "rb").read()
    at = 0

    def line():
        nonlocal at
        end = data.index(b"\n", at)
        text, at = data[at:end].decode("latin-1"), end + 1
        return text

    def names(first):
        found = {}
        for _ in range(int(first.split()[1])):
            ino, name = line().split(" ", 1)
            found[name] = int(ino)
        return found

    named = names(line())
    content = {}
    for name, ino in named.items():
        path = os.path.join(start, name)
        content[ino] = bytearray(open(path, "rb").read()) if os.path.exists(path) else bytearray()
    while at < len(data):
        record_line = line()
        kind, fields = record_line[0], [int(f) for f in record_line.split()[1:]]
        if kind == "D":
            named = names(record_line)
        elif kind == "N":
            content[fields[0]] = bytearray()
        elif kind == "T":
            body = content.setdefault(fields[0], bytearray())
            del body[fields[1]:]
            body.extend(bytes(fields[1] - len(body)))
        elif kind == "W":
            ino, offset, size = fields
            body = content.setdefault(ino, bytearray())
            body.extend(bytes(max(0, offset - len(body))))
            body[offset:offset + size] = data[at:at + size]
            at += size
    os.makedirs(into)
    for name, ino in named.items():
        if not name.endswith("-shm"):
            with open(os.path.join(into, name), "wb") as out:
                out.write(content.get(ino, b""))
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
    """The change log against the chains of handles: one whole entry for
    every change of a chain, in lines of their own, and nothing else."""
    text = "".join(open(part, encoding="latin-1").read() for part in (ROTATED_LOG, path) if os.path.exists(part))
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    logged = collections.Counter()
    CHECKED["change log lines whole"] += len(lines)
    for number, line in enumerate(lines):
        change = LOG_CHANGE.fullmatch(line)
        if change:
            if number == 0 or not LOG_HEADER.fullmatch(lines[number - 1]):
                faults.append("change log line %d: %r does not follow its entry's first line" % (number + 1, line))
            logged[(change.group(1).lower(), change.group(2).lower())] += 1
        elif not LOG_HEADER.fullmatch(line) or number + 1 == len(lines) \
                or not LOG_CHANGE.fullmatch(lines[number + 1]):
            faults.append("change log line %d: %r is not a whole entry's line" % (number + 1, line))
    made = set()
    for n, newest in chains.items():
        for k in range(newest):
            made.add((handle(n, k).lower(), handle(n, k + 1).lower()))
            CHECKED["change log entry of a change, once"] += 1
            if logged[(handle(n, k).lower(), handle(n, k + 1).lower())] != 1:
                faults.append("change log: %d entries for %s to %s" % (
                    logged[(handle(n, k).lower(), handle(n, k + 1).lower())], handle(n, k), handle(n, k + 1)))
    CHECKED["change log entries of changes made"] += 1
    for change in sorted(set(logged) - made):
        faults.append("change log: an entry for %s to %s, a change that was not made" % change)


def check(copy, users, restarted=False, acknowledged=None, with_log=False):
    """Returns (faults, chains) for the copied files in COPY; chains maps each
    caller to the number of his newest handle.  RESTARTED: the files are those
    of a start (on line, or stopped cleanly after it), which finished every
    forwarding and wrote every change log entry left waiting; the change log
    is checked then.  ACKNOWLEDGED maps callers to the newest handle the
    board told them it had made.  WITH_LOG: the change log is checked
    without a start (the files of a clean stop of a board that ran)."""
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
    reserved = keys_of(db, "SELECT handle FROM reserved_handles")
    check_fixtures(db, accounts, reserved, parts["key record"], faults)
    for n in range(users):
        prefix = handle(n, 0)[:-1].lower()
        kept = {int(h[len(prefix):]) for h in accounts if h.startswith(prefix)}
        purged = {int(h[len(prefix):]) for h in reserved if h.startswith(prefix)}
        made = sorted(kept | purged)
        newest = max(kept) if kept else -1
        chains[n] = newest
        CHECKED["unbroken chain"] += 1
        if made and made[-1] != newest:
            faults.append("caller %d: his newest handle r%d has no account" % (n, made[-1]))
            continue
        if acknowledged is not None:
            CHECKED["acknowledged change kept"] += 1
            if newest < acknowledged[n]:
                faults.append("caller %d: r%d was acknowledged, the newest kept is r%d" % (n, acknowledged[n], newest))
        if made != list(range(len(made))):
            faults.append("caller %d: broken chain of handles %s" % (n, made))
            continue
        for k in made:
            h = handle(n, k)
            if k in purged:
                CHECKED["purged whole"] += 1
                if k in kept:
                    faults.append("%s (newest r%d): an account, and its handle reserved" % (h, newest))
                continue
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
            expected = {handle(n, k).lower() for k in made
                        if (k > 0 or name != "cross reference") and (k not in purged or name == "registry copy")}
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
    if restarted or with_log:
        check_log(os.path.join(copy, "nuvchg.log"), chains, faults)
    return faults, chains


def check_fixtures(db, accounts, reserved, key_records, faults):
    """The console's fixtures (see the top), into FAULTS; what is found of
    them into FOUND."""
    FOUND["present"], FOUND["purged"], FOUND["unmoved"] = [], [], []

    def count(recipient, subject):
        return db.execute("SELECT count(*) FROM messages WHERE recipient = ? COLLATE NOCASE AND subject LIKE ?",
                          (recipient, subject + " %")).fetchone()[0]

    for n in range(FIXTURES):
        p = "P%02d" % n
        state = (p.lower() in accounts, p.lower() in reserved, p.lower() in key_records, count(p, "Held " + p))
        CHECKED["purged or released whole"] += 1
        if state == (False, True, False, HELD):
            FOUND["purged"].append(p)
        elif state == (True, False, True, HELD):
            FOUND["present"].append(p)
        elif state != (False, False, False, 0):
            faults.append("%s: account %s, reserved %s, key record %s, %d of %d messages held" % ((p,) + state + (HELD,)))
        m = "M%02d" % n
        held = (count(m, "Box " + m), count(DEST, "Box " + m))
        CHECKED["mail moved whole or not at all"] += 1
        if held == (HELD, 0):
            FOUND["unmoved"].append(m)
        elif held != (0, HELD):
            faults.append("%s: %d of its %d messages held there, %d at %s" % (m, held[0], HELD, held[1], DEST))


class Console(threading.Thread):
    """The sysop at the board's console: he types purge (yes), movemail and
    release (yes) in turn, each line once the board has answered the last,
    and arms the kill (creates ARM) as he types the last line of the
    command TARGET.  IN_FLIGHT: the command he had typed and the board not
    finished when it went away (None: all were finished)."""

    def __init__(self, board, arm, delay, target):
        super().__init__(daemon=True)
        self.board, self.arm, self.delay, self.target, self.in_flight = board, arm, delay, target, None
        box = FOUND["unmoved"][0] if FOUND["unmoved"] else "M00"
        freed = (FOUND["purged"] + FOUND["present"] + ["P00"])[0]
        # Each command's lines, with the answers that end each line's wait;
        # a refusal ends the command.
        self.commands = (
            ("purge", (("purge\n", ("Type yes to confirm", "No retired account to remove", " PURGE FAILED")),
                       ("yes\n", (" retired accounts removed", " PURGE FAILED")))),
            ("movemail", (("movemail %s %s\n" % (box, DEST), (" MOVEMAIL",)),)),
            ("release", (("release %s\n" % freed, ("Type yes to confirm.", " RELEASE REFUSED")),
                         ("yes\n", (" RELEASE",)))),
        )

    def run(self):
        time.sleep(self.delay)
        try:
            for name, lines in self.commands:
                self.in_flight = name
                for number, (line, answers) in enumerate(lines):
                    if name == self.target and number == len(lines) - 1:
                        open(self.arm, "w").close()
                    seen = len(self.board.output)
                    self.board.stdin.write(line)
                    self.board.stdin.flush()
                    answer = self.await_answer(seen, answers)
                    if answer is None:
                        return
                    if answer != answers[0]:
                        break
            self.in_flight = None
        except OSError:
            return

    def await_answer(self, seen, answers):
        """The first of ANSWERS in the board's output after line SEEN; None
        when the board went away first."""
        while True:
            for line in self.board.output[seen:]:
                for answer in answers:
                    if answer in line:
                        return answer
            if self.board.poll() is not None:
                return None
            time.sleep(0.002)


def read_count(path):
    try:
        with open(path, "rb") as f:
            return struct.unpack("<q", f.read(8))[0]
    except (OSError, struct.error):
        return 0


def round_kind(kill, writes_per_round):
    """What round KILL does: "clock" (a kill after a random delay; also the
    first, which learns how many writes a round makes), "log" (a kill at a
    write or sync of the change log), "write" (at any write or sync),
    "console" (at a write or sync after the sysop starts typing); with
    " power" the kill is a power cut."""
    if writes_per_round == 0 or kill % 4 == 0:
        return "clock"
    if kill % 4 == 1:
        return "log power" if (kill // 4) % 2 == 1 else "log"
    if kill % 4 == 3 and kill % 3 == 0:
        return "console power"
    if kill % 4 == 2 and kill % 3 != 0:
        return "console"
    return "write" if kill % 4 == 2 else "write power"


def snapshot_after_start(data, work, name, users, chains):
    """Checks what the board made of its data at its start, while it idles
    before the callers come: every forwarding finished, every change log
    entry written.  Returns the faults."""
    faults, started_chains = check(copy_files(data, os.path.join(work, name)), users, restarted=True)
    shutil.rmtree(os.path.join(work, name))
    for n, newest in chains.items():
        if started_chains.get(n, -1) != newest:
            faults.append("caller %d: r%d after the kill, r%d after the start" % (n, newest, started_chains.get(n, -1)))
    return faults


def logon_works(port):
    """Whether DEST can log on (his menu comes, nothing unsaved), calling
    from an address of his own: the callers hold all the lines that theirs
    may."""
    probe = Caller(port, -1, 0)
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5, source_address=("127.0.0.2", 0)) as sock:
            probe.await_text(sock, PROMPT)
            probe.say(sock, DEST, "Password: ")
            probe.say(sock, "pw", "Choice: ")
            return True
    except (OSError, ConnectionError):
        return False


def full_disk_round(args, data, seed, work, chains, rng, flag):
    """A round in which the disk fills for a while and frees again, then a
    clean stop.  Returns (faults, chains, whether the change log waited,
    whether a logon failed on the full disk, the seconds from the freeing of
    the disk to the first logon that worked)."""
    environment = dict(os.environ, LD_PRELOAD=args.kill_library, FULL_DISK_FLAG=flag,
                       ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
    board, port = start_board(args, data, seed, environment)
    callers = [Caller(port, n, chains[n]) for n in range(args.callers)]
    for caller in callers:
        caller.start()
    time.sleep(rng.uniform(0.3, 0.8))
    open(flag, "w").close()
    time.sleep(rng.uniform(0.5, 1.5))
    refused = not logon_works(port)
    os.remove(flag)
    freed = time.monotonic()
    while not logon_works(port) and time.monotonic() - freed < 30:
        time.sleep(0.05)
    recovered = time.monotonic() - freed
    time.sleep(1.0)
    board.send_signal(signal.SIGTERM)
    board.wait(timeout=60)
    for caller in callers:
        caller.join(timeout=30)
    output = "".join(board.output)
    # A forwarding under way at the stop is kept for the next start to
    # finish; the change log must be whole already.
    faults, chains = check(copy_files(data, os.path.join(work, "full")), args.callers, with_log=True,
                           acknowledged={c.number: c.acknowledged for c in callers})
    shutil.rmtree(os.path.join(work, "full"))
    waited = "entries wait in the database" in output
    CHECKED["change log written again after a full disk"] += 1
    if waited and "written again" not in output:
        faults.append("the change log could not be written on the full disk and was not written after it")
    return faults, chains, waited, refused, recovered


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--board", required=True)
    parser.add_argument("--kill-library", required=True, help="kill_at_write, preloaded into the board")
    parser.add_argument("--kills", type=int, default=30)
    parser.add_argument("--full-disk-rounds", type=int, default=2)
    parser.add_argument("--callers", type=int, default=8)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--settings", default=None, help="a board settings file (e.g. synchronous = normal)")
    args = parser.parse_args()
    global ROTATED_LOG
    seed_value = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed_value)
    with tempfile.TemporaryDirectory() as work:
        seed, data = os.path.join(work, "load.seed"), os.path.join(work, "data")
        counter, record, start = os.path.join(work, "writes"), os.path.join(work, "power"), os.path.join(work, "start")
        arm = os.path.join(work, "armed")
        write_seed(seed, args.callers)
        ROTATED_LOG = os.path.join(work, "rotated.log")
        chains = {n: 0 for n in range(args.callers)}
        writes_per_round, at_write, power_cuts, in_start, changes = 0, 0, 0, 0, 0
        for kill in range(args.kills):
            environment = dict(os.environ, LD_PRELOAD=args.kill_library, WRITE_COUNT_FILE=counter,
                               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
            kind = round_kind(kill, writes_per_round)
            if kind.startswith("log"):
                environment.update(KILL_FILE="/nuvchg.log", KILL_AT_WRITE=str(rng.randint(1, 4 * args.callers)))
            elif kind.startswith("write"):
                environment["KILL_AT_WRITE"] = str(rng.randint(1, writes_per_round))
            elif kind.startswith("console"):
                target = CONSOLE_TARGETS[sum(CONSOLE_KILLS.values()) % len(CONSOLE_TARGETS)]
                environment.update(KILL_ARM_FLAG=arm, KILL_AT_WRITE=str(rng.randint(1, CONSOLE_WRITES[target])))
                if os.path.exists(arm):
                    os.remove(arm)
            power = kind.endswith("power")
            if power:
                shutil.rmtree(start, ignore_errors=True)
                shutil.copytree(data, start)
                environment.update(POWER_DIR=data, POWER_LOG=record)
            at_write += kind != "clock"
            power_cuts += power
            if os.path.exists(counter):
                os.remove(counter)
            board, port = start_board(args, data, seed, environment)
            callers = []
            if board is None:
                in_start += 1
            else:
                if kill > 0:
                    faults = snapshot_after_start(data, work, "started%d" % kill, args.callers, chains)
                    if faults:
                        print("random seed %d; faults at the start after kill %d:\n  %s"
                              % (seed_value, kill, "\n  ".join(faults[:20])))
                        return 1
                log = os.path.join(data, "nuvchg.log")
                if kind == "log power" and os.path.exists(log):
                    # The sysop moves the log away from the running board,
                    # its recovery done: the board makes a new one, which a
                    # power cut keeps only once its directory is synced.
                    with open(ROTATED_LOG, "a", encoding="latin-1") as rotated:
                        rotated.write(open(log, encoding="latin-1").read())
                    os.remove(log)
                callers = [Caller(port, n, chains[n]) for n in range(args.callers)]
                for caller in callers:
                    caller.start()
                console = Console(board, arm, rng.uniform(0.1, 0.5), target) if kind.startswith("console") else None
                if console:
                    console.start()
                try:
                    board.wait(timeout=ROUND_LIMIT if kind != "clock" else rng.uniform(0.2, 1.5))
                except subprocess.TimeoutExpired:
                    board.send_signal(signal.SIGKILL)
                    board.wait()
                for caller in callers:
                    caller.join(timeout=30)
                if console:
                    console.join(timeout=30)
                    CONSOLE_KILLS[console.in_flight or "after the commands"] += 1
                if kind == "clock":
                    writes_per_round = max(writes_per_round, read_count(counter))
            acknowledged = dict(chains)
            acknowledged.update({c.number: c.acknowledged for c in callers})
            if power:
                copy = power_cut_image(start, record, os.path.join(work, "copy%d" % kill))
                shutil.rmtree(data)
                shutil.copytree(copy, data)
            else:
                copy = copy_files(data, os.path.join(work, "copy%d" % kill))
            faults, chains = check(copy, args.callers, acknowledged=acknowledged)
            shutil.rmtree(copy)
            changes = sum(chains.values())
            how = "by the clock" if kind == "clock" else "%s at write %s%s" % (
                "power cut" if power else "kill", environment["KILL_AT_WRITE"],
                " of the change log" if "KILL_FILE" in environment else
                " after the console's %s" % target if "KILL_ARM_FLAG" in environment else "")
            print("kill %d (%s): %d changes so far" % (kill + 1, how, changes), flush=True)
            if faults:
                print("random seed %d; faults after kill %d:\n  %s" % (seed_value, kill + 1, "\n  ".join(faults[:20])))
                return 1
        waited_rounds = 0
        for round_number in range(args.full_disk_rounds):
            faults, chains, waited, refused, recovered = full_disk_round(args, data, seed, work, chains, rng,
                                                                         os.path.join(work, "full-flag"))
            waited_rounds += waited
            print("full disk round %d: %d changes so far%s; a logon %s on the full disk, logons worked again "
                  "%.2f s after it freed" % (round_number + 1, sum(chains.values()),
                                             ", the change log waited" if waited else "",
                                             "failed" if refused else "worked", recovered), flush=True)
            if faults:
                print("random seed %d; faults after full disk round %d:\n  %s"
                      % (seed_value, round_number + 1, "\n  ".join(faults[:20])))
                return 1
        # The board still starts on what the last round left, and stops
        # cleanly with nothing left in the journal.
        board, _ = start_board(args, data, seed, dict(os.environ))
        board.send_signal(signal.SIGTERM)
        if board.wait(timeout=60) != 0:
            print("the board did not stop cleanly after the last restart")
            return 1
        faults, chains = check(copy_files(data, os.path.join(work, "final")), args.callers,
                               restarted=True)
        db = sqlite3.connect(os.path.join(data, "board.db"))
        if db.execute("SELECT count(*) FROM account_journal").fetchone()[0] != 0:
            faults.append("write-backs left in the journal after a clean stop")
        if db.execute("SELECT count(*) FROM change_log_entries").fetchone()[0] != 0:
            faults.append("change log entries left waiting after a clean stop")
        if faults:
            print("faults after the clean stop:\n  " + "\n  ".join(faults[:20]))
            return 1
        if changes == 0:
            print("no change was made in any round: nothing was tested")
            return 1
        print("%d kills (%d at a write or sync, %d of them power cuts, %d while starting), %d full disk rounds "
              "(%d with the change log waiting), %d changes, 0 faults (random seed %d)"
              % (args.kills, at_write, power_cuts, in_start, args.full_disk_rounds, waited_rounds,
                 sum(chains.values()), seed_value))
        print("console rounds: %d, the kill landing in %s"
              % (sum(CONSOLE_KILLS.values()), ", ".join("%s %d" % (name, CONSOLE_KILLS[name]) for name in
                                                       ("purge", "movemail", "release", "after the commands"))))
        for name, count in sorted(CHECKED.items()):
            print("  %-44s checked %8d times, 0 violations" % (name, count))
    return 0


if __name__ == "__main__":
    sys.exit(main())
