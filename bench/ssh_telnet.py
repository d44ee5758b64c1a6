#!/usr/bin/env python3
"""ssh_telnet.py -- SSH beside telnet on one board, in one run: the logon time
and the lines per second a caller sees, each through the stock client
(OpenSSH's ssh with sshpass, inetutils' telnet) on a pty of its own.

    bench/ssh_telnet.py [--board build/release/vidirero-board] [--logons 20] [--lines 2000]

The board runs on free loopback ports with a fresh data directory, a seed of
one account per logon and the default password hashing.  Logon time: from
starting the client to the menu's "Choice: " prompt (the connection, for SSH
its key exchange and authentication, the password check, the menu), each
logon on a connection of its own, one after the other.  Lines per second:
one caller at the menu sends empty lines, one at a time, each answered by
"Choice: " before the next is sent (closed loop: every line's round trip).
Prints a table; every wait is bounded and the board is stopped at the end.
"""
import argparse
import os
import select
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TIMEOUT = 30.0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Caller:
    """A client program on a pty: what it shows is read from the pty."""

    def __init__(self, argv):
        master, slave = os.openpty()
        self.master = master
        self.process = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
        os.close(slave)
        self.seen = b""

    def wait_for(self, text, count=1):
        """Reads until TEXT has been shown COUNT times more than before."""
        wanted = text.encode()
        found = 0
        deadline = time.monotonic() + TIMEOUT
        while True:
            at = self.seen.find(wanted)
            while at >= 0 and found < count:
                found += 1
                self.seen = self.seen[at + len(wanted):]
                at = self.seen.find(wanted)
            if found >= count:
                return
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.master], [], [], left)[0]:
                raise SystemExit(f"waited for {text!r}; the caller shows {self.seen[-300:]!r}")
            try:
                self.seen += os.read(self.master, 65536)
            except OSError:
                raise SystemExit(f"the caller ended while waiting for {text!r}")

    def type(self, line):
        os.write(self.master, line.encode() + b"\r")

    def close(self):
        self.process.kill()
        self.process.wait()
        os.close(self.master)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--board", default="build/release/vidirero-board")
    parser.add_argument("--logons", type=int, default=20)
    parser.add_argument("--lines", type=int, default=2000)
    args = parser.parse_args()

    work = tempfile.mkdtemp()
    seed = os.path.join(work, "bench.seed")
    with open(seed, "w") as out:
        for n in range(args.logons + 2):
            out.write(f"account B{n:03d} password=pw-{n} credits=100\n")
    settings = os.path.join(work, "board.conf")
    with open(settings, "w") as out:
        out.write("unauthenticated_per_address = 0\nlogon_seconds = 0\nidle_minutes = 0\n"
                  "logon_delay_seconds = 0\n")
    telnet_port, ssh_port = free_port(), free_port()
    board = subprocess.Popen(
        [args.board, "--settings", settings, "--data", os.path.join(work, "data"), "--seed", seed,
         "--telnet", str(telnet_port), "--ssh", str(ssh_port), "--http", "0", "--https", "0"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    deadline = time.monotonic() + 120
    for line in board.stdout:
        if "SSH host key" in line:
            break
        if time.monotonic() > deadline:
            raise SystemExit("the board did not start")
    # The board's audit lines are read on, so that its output never blocks it.
    threading.Thread(target=lambda: [None for _ in board.stdout], daemon=True).start()
    public_key = subprocess.run(["ssh-keygen", "-y", "-f", os.path.join(work, "data", "ssh_host_ed25519_key")],
                                capture_output=True, text=True, check=True).stdout.strip()
    known_hosts = os.path.join(work, "known_hosts")
    with open(known_hosts, "w") as out:
        out.write(f"[127.0.0.1]:{ssh_port} {public_key}\n")

    def telnet(number):
        caller = Caller(["telnet", "127.0.0.1", str(telnet_port)])
        caller.wait_for("Handle (NEW to sign up): ")
        caller.type(f"B{number:03d}")
        caller.wait_for("Password: ")
        caller.type(f"pw-{number}")
        return caller

    def ssh(number):
        return Caller(["sshpass", "-p", f"pw-{number}", "ssh", "-tt", "-p", str(ssh_port),
                       "-o", f"UserKnownHostsFile={known_hosts}", "-o", "StrictHostKeyChecking=yes",
                       "-o", "IdentityAgent=none", "-o", "PubkeyAuthentication=no", "-o", "LogLevel=ERROR",
                       "-l", f"B{number:03d}", "127.0.0.1"])

    results = []
    try:
        for name, call in (("telnet", telnet), ("ssh", ssh)):
            times = []
            for n in range(args.logons):
                start = time.monotonic()
                caller = call(n)
                caller.wait_for("Choice: ")
                times.append(time.monotonic() - start)
                caller.close()
            caller = call(args.logons + (0 if name == "telnet" else 1))
            caller.wait_for("Choice: ")
            start = time.monotonic()
            for _ in range(args.lines):
                caller.type("")
                caller.wait_for("Choice: ")
            rate = args.lines / (time.monotonic() - start)
            caller.close()
            results.append((name, statistics.median(times), max(times), rate))
    finally:
        board.send_signal(signal.SIGTERM)
        board.wait(timeout=30)

    print(f"{'transport':10} {'logon p50':>10} {'logon max':>10} {'lines/s':>9}")
    for name, median, longest, rate in results:
        print(f"{name:10} {median * 1000:8.1f}ms {longest * 1000:8.1f}ms {rate:9.0f}")
    print(f"({args.logons} logons each, one at a time; {args.lines} lines by one caller, closed loop)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
