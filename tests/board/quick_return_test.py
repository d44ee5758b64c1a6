#!/usr/bin/env python3
"""quick_return_test.py -- a user who changes his handle, hangs up while his
mail is being forwarded, comes straight back under the new handle and
changes again finds all his mail at his newest handle.

The user holds 3,000 messages.  He confirms a change A to B (Y), hangs up as
soon as the board says the change is done, logs on again at once as B and
changes B to C, waiting for that forwarding to end.  The first forwarding is
then still copying A's mail to B.  After a clean stop and a second start and
stop every message is at A, at B and at C, once each.

  quick_return_test.py BOARD
"""
import os
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile

PROMPT = "Handle (NEW to sign up): "
MESSAGES = 3000
WAIT = 120  # seconds any answer may take


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Caller:
    """One telnet connection to the board."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT)
        self.pending = ""

    def see(self, text):
        while text not in self.pending:
            data = self.sock.recv(65536)
            if not data:
                raise SystemExit("the board closed the line before %r; last seen: %r" % (text, self.pending[-200:]))
            self.pending = (self.pending + data.decode("latin-1"))[-8192:]
        self.pending = self.pending[self.pending.index(text) + len(text):]

    def say(self, line, answer):
        self.sock.sendall(line.encode() + b"\r\n")
        self.see(answer)

    def change(self, old, new, password):
        self.say(old, "Password: ")
        self.say(password, "Choice: ")
        self.say("ENTER", "<36>")
        self.say("Y", "<42>")
        self.say(new, "<51|%s>" % new)
        self.say("Y", "<58>")


def start(board, data, seed):
    port = free_port()
    process = subprocess.Popen([board, "--probe", "--data", data, "--telnet", str(port), "--http", "0", "--ssh", "0", "--https", "0", "--seed", seed],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    for line in process.stdout:
        if line.startswith("Console commands"):
            return process, port
    raise SystemExit("the board did not start (exit %s)" % process.wait())


def stop(process):
    process.send_signal(signal.SIGTERM)
    output = process.communicate(timeout=WAIT)[0]
    if process.returncode != 0:
        raise SystemExit("the board did not stop cleanly (exit %s):\n%s" % (process.returncode, output[-2000:]))


def main():
    board = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        seed, data = os.path.join(work, "quick.seed"), os.path.join(work, "data")
        with open(seed, "w") as f:
            for option in ("6 0", "10 1", "11 0", "17 yes"):
                f.write("option %s\n" % option)
            f.write("account Amy password=pw credits=100\n")
            for n in range(MESSAGES):
                f.write('mail Amy Sysop "Note %d" "text %d"\n' % (n, n))
        process, port = start(board, data, seed)
        first = Caller(port)
        first.see(PROMPT)
        first.change("Amy", "Bea", "pw")
        first.sock.close()
        again = Caller(port)
        again.see(PROMPT)
        again.change("Bea", "Cyd", "pw")
        again.see("<60|Cyd>")
        again.sock.close()
        stop(process)
        process, _ = start(board, data, seed)
        stop(process)
        db = sqlite3.connect(os.path.join(data, "board.db"))
        faults = []
        for handle in ("Amy", "Bea", "Cyd"):
            count, distinct = db.execute("SELECT count(*), count(DISTINCT subject) FROM messages WHERE recipient = ?",
                                         (handle,)).fetchone()
            if count != MESSAGES or distinct != MESSAGES:
                faults.append("%s holds %d messages (%d different), %d expected once each"
                              % (handle, count, distinct, MESSAGES))
        if faults:
            print("\n".join(faults))
            return 1
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
