#!/usr/bin/env python3
"""logon_throttle_test.py -- password guessing through the web page's API is
stopped whatever the visitor session: every guess comes from a fresh session
(GET /api/session), yet after failures the next log-on must wait (429 with
Retry-After), an account guessed at is locked out for a while (the right
password is refused then), and the board's console says so; "on line
already" (409) is answered only after the right password.  Guesses sent all
at once get no more checks than the account's limit, and a lock-out holds
up strangers only: the user's own browser, which carries the device cookie
of an earlier log-on, logs on from anywhere.  Meanwhile a user logged on
from another address is served within a bounded time.

Behind a trusted proxy (`proxy`), each client is counted by the address the
proxy forwards in X-Forwarded-For: an attacker's failures lock out his own
address, not every user who comes through the proxy, and the header is
believed from the proxy alone.

A session has an absolute lifetime (`lifetime`): however busy, it ends
web_session_hours after its log-on, its channel freed, and the user logs on
again.

Run as: logon_throttle_test.py PATH-OF-vidirero-board [throttle|proxy|lifetime]
"""
import http.client
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

SEED = """option 6 0
account Sysop password=sysop-pass keys=SYSOP
account "Carol Web" password=carol-pass credits=500
"""
# A delay of 0.5 s after the second failure, doubling; 3 failures lock an
# account out for 3 s.
SETTINGS = """logon_delay_seconds = 0.5
account_lockout_failures = 3
address_lockout_failures = 100
lockout_minutes = 0.05
"""
# The proxy at 127.0.0.1; 3 failures lock out the strangers at an address.
PROXY_SETTINGS = """trusted_proxies = 127.0.0.1 10.0.0.0/8
logon_delay_seconds = 0
account_lockout_failures = 100
address_lockout_failures = 3
lockout_minutes = 1
"""
# Sessions live 3.6 seconds.
LIFETIME_SETTINGS = """web_session_hours = 0.001
"""
TIMEOUT = 5  # seconds any one answer may take


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Board:
    """The board on a free port with its own data directory; its output is
    collected so that the test can wait for an audit entry."""

    def __init__(self, binary, work, settings):
        self.port = free_port()
        for name, text in (("test.seed", SEED), ("board.conf", settings)):
            with open(os.path.join(work, name), "w") as f:
                f.write(text)
        self.process = subprocess.Popen(
            [binary, "--settings", os.path.join(work, "board.conf"), "--data", os.path.join(work, "data"),
             "--telnet", "0", "--http", str(self.port), "--ssh", "0", "--https", "0", "--seed", os.path.join(work, "test.seed"), "--probe"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.output = []
        self.lock = threading.Lock()
        threading.Thread(target=self._collect, daemon=True).start()
        self.wait_for("web page: http://")

    def _collect(self):
        for line in self.process.stdout:
            with self.lock:
                self.output.append(line)

    def wait_for(self, text, seconds=20):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            with self.lock:
                if any(text in line for line in self.output):
                    return
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        fail("the board never said " + repr(text))

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()


def fail(what):
    print("FAILED: " + what, file=sys.stderr)
    if board is not None:
        with board.lock:
            sys.stderr.write("".join(board.output))
        board.stop()
    sys.exit(1)


class Visitor:
    """One visitor of the page from ADDRESS (a loopback address) with a
    session of his own; FORWARDED_FOR, when given, is sent as his
    X-Forwarded-For header."""

    def __init__(self, address, cookies=None, forwarded_for=None):
        self.address = address
        self.forwarded_for = forwarded_for
        self.cookies = dict(cookies or {})
        self.token = ""
        status, _, body = self.request("GET", "/api/session")
        if status != 200:
            fail("GET /api/session answered %d" % status)
        self.token = body["token"]

    def request(self, method, path, form=None):
        connection = http.client.HTTPConnection("127.0.0.1", board.port, timeout=TIMEOUT,
                                                source_address=(self.address, 0))
        headers = {}
        if self.forwarded_for:
            headers["X-Forwarded-For"] = self.forwarded_for
        if self.cookies:
            headers["Cookie"] = "; ".join(f"{name}={value}" for name, value in self.cookies.items())
        if self.token:
            headers["X-Vidirero-Token"] = self.token
        body = None
        if form is not None:
            body = urllib.parse.urlencode(form)
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        try:
            connection.request(method, path, body=body, headers=headers)
            response = connection.getresponse()
            data = response.read()
        except OSError as error:
            fail("%s %s from %s: %s" % (method, path, self.address, error))
        finally:
            connection.close()
        for cookie in response.headers.get_all("Set-Cookie") or []:
            name, _, value = cookie.split(";")[0].partition("=")
            self.cookies[name] = value
        parsed = json.loads(data) if response.getheader("Content-Type", "").startswith("application/json") else {}
        if "token" in parsed:
            self.token = parsed["token"]
        return response.status, response, parsed

    def log_on(self, handle, password):
        status, response, body = self.request("POST", "/api/logon", {"handle": handle, "password": password})
        return status, response, body


def expect_logon(address, handle, password, wanted):
    """A log-on from a fresh session at ADDRESS; returns the response."""
    status, response, body = Visitor(address).log_on(handle, password)
    if status != wanted:
        fail("log-on as %s from %s answered %d %s, not %d" % (handle, address, status, body, wanted))
    return response, body


def served_meanwhile(carol):
    started = time.monotonic()
    status, _, body = carol.request("GET", "/api/entry")
    if status != 200 or not body.get("answered"):
        fail("a logged-on user was not served: %d %s" % (status, body))
    if time.monotonic() - started > TIMEOUT:
        fail("a logged-on user waited too long")


def throttle(binary, work):
    global board
    board = Board(binary, work, SETTINGS)
    carol = Visitor("127.0.0.1")
    status, _, body = carol.log_on("Carol Web", "carol-pass")
    if status != 200:
        fail("Carol could not log on: %d %s" % (status, body))

    # Guessing, a fresh session for every guess.
    expect_logon("127.0.0.2", "Sysop", "guess-1", 403)
    expect_logon("127.0.0.2", "Sysop", "guess-2", 403)
    response, body = expect_logon("127.0.0.2", "Sysop", "guess-3", 429)
    if not response.getheader("Retry-After") or "before trying again" not in body.get("error", ""):
        fail("a throttled log-on did not say how long to wait: %s" % body)
    served_meanwhile(carol)
    time.sleep(0.6)
    expect_logon("127.0.0.2", "Sysop", "guess-3", 403)
    board.wait_for("LOCKED OUT: account 'sysop' for 3 seconds after 3 failed logons")
    # Locked out: the right password is refused too, from another address.
    response, body = expect_logon("127.0.0.3", "Sysop", "sysop-pass", 429)
    if "locked" not in body.get("error", ""):
        fail("a locked-out log-on did not say so: %s" % body)
    served_meanwhile(carol)

    # A user on line: a wrong password learns nothing.
    expect_logon("127.0.0.4", "Carol Web", "wrong-pass", 403)
    expect_logon("127.0.0.4", "Carol Web", "carol-pass", 409)

    # The lock-out ends by itself.
    time.sleep(3.1)
    sysop = Visitor("127.0.0.3")
    status, _, body = sysop.log_on("Sysop", "sysop-pass")
    if status != 200 or "vidirero_device" not in sysop.cookies:
        fail("the sysop's log-on gave no device cookie: %d %s %s" % (status, body, sysop.cookies))
    sysop.request("POST", "/api/logoff")

    # A burst of guesses at once from 12 addresses: no more checked than
    # the limit of 3.
    answers = []
    guessers = [threading.Thread(target=lambda n=n: answers.append(
        Visitor("127.0.2.%d" % n).log_on("Sysop", "burst-%d" % n)[0])) for n in range(1, 13)]
    for guesser in guessers:
        guesser.start()
    for guesser in guessers:
        guesser.join()
    if answers.count(403) > 3 or answers.count(403) + answers.count(429) != 12:
        fail("a burst of 12 guesses was answered %s; at most 3 may be checked" % sorted(answers))
    board.wait_for("LOCKED OUT: account 'sysop' for 3 seconds", seconds=5)
    # Locked out for strangers, not for the sysop's own browser, wherever it is.
    expect_logon("127.0.0.5", "Sysop", "sysop-pass", 429)
    status, _, body = Visitor("127.0.0.6", {"vidirero_device": sysop.cookies["vidirero_device"]}).log_on(
        "Sysop", "sysop-pass")
    if status != 200:
        fail("the sysop's own browser was held up by the lock-out: %d %s" % (status, body))
    served_meanwhile(carol)


def proxy(binary, work):
    global board
    board = Board(binary, work, PROXY_SETTINGS)
    carol = Visitor("127.0.0.1", forwarded_for="198.51.100.20")
    status, _, body = carol.log_on("Carol Web", "carol-pass")
    if status != 200:
        fail("Carol could not log on through the proxy: %d %s" % (status, body))
    # An attacker behind the proxy, forging an entry to the left of the one
    # the proxy appends, and a hop of the proxy's own to the right.
    for n in range(3):
        status, _, _ = Visitor("127.0.0.1", forwarded_for="198.51.100.7, 198.51.100.66, 10.0.0.9").log_on(
            "Sysop", "guess-%d" % n)
        if status != 403:
            fail("guess %d through the proxy answered %d" % (n, status))
    board.wait_for("LOCKED OUT: address 198.51.100.66")
    status, _, body = Visitor("127.0.0.1", forwarded_for="198.51.100.66").log_on("Sysop", "sysop-pass")
    if status != 429:
        fail("the locked-out address behind the proxy was let in: %d %s" % (status, body))
    # Another client of the same proxy, and the one the attacker named.
    for client in ("198.51.100.8", "198.51.100.7"):
        sysop = Visitor("127.0.0.1", forwarded_for=client)
        status, _, body = sysop.log_on("Sysop", "sysop-pass")
        if status != 200:
            fail("a client at %s behind the proxy was held up by another's lock-out: %d %s" % (client, status, body))
        sysop.request("POST", "/api/logoff")
    served_meanwhile(carol)
    # From a peer that is no trusted proxy the header is the caller's own
    # word: his failures count against his own address.
    for n in range(3):
        Visitor("127.0.0.2", forwarded_for="198.51.100.9").log_on("Sysop", "forged-%d" % n)
    board.wait_for("LOCKED OUT: address 127.0.0.2")
    status, _, body = Visitor("127.0.0.1", forwarded_for="198.51.100.9").log_on("Sysop", "sysop-pass")
    if status != 200:
        fail("a forged X-Forwarded-For from an untrusted peer locked out its address: %d %s" % (status, body))


def lifetime(binary, work):
    global board
    board = Board(binary, work, LIFETIME_SETTINGS)
    carol = Visitor("127.0.0.1")
    status, _, body = carol.log_on("Carol Web", "carol-pass")
    if status != 200:
        fail("Carol could not log on: %d %s" % (status, body))
    logged_on = time.monotonic()
    # Busy all along, never idle; the board looks every 5 seconds.
    while True:
        status, _, body = carol.request("GET", "/api/entry")
        if status != 200:
            break
        if time.monotonic() - logged_on > 15:
            fail("a busy session outlived its lifetime of 3.6 s")
        time.sleep(0.5)
    if status != 401 or time.monotonic() - logged_on < 3.5:
        fail("the session ended too soon or oddly: %d %s" % (status, body))
    board.wait_for(" given back")
    status, _, body = Visitor("127.0.0.1").log_on("Carol Web", "carol-pass")
    if status != 200:
        fail("Carol could not log on again after her session ended: %d %s" % (status, body))


def main():
    work = tempfile.mkdtemp(prefix="vidirero-throttle-")
    try:
        {"throttle": throttle, "proxy": proxy, "lifetime": lifetime}[sys.argv[2] if len(sys.argv) > 2 else "throttle"](sys.argv[1], work)
        board.stop()
        print("ok")
    finally:
        if board is not None and board.process.poll() is None:
            board.stop()
        shutil.rmtree(work, ignore_errors=True)


board = None
if __name__ == "__main__":
    main()
