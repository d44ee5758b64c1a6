#!/usr/bin/env python3
"""web_attacks.py -- the board's web page under attack, from raw sockets.

Each test starts its own board (web page only, probe texts, short HTTP time
limits) on a free loopback port with a temporary data directory, attacks it
as a hostile client would, and checks that the attack is stopped while a
normal visitor on another connection is served within a bounded time.
Attackers come from other loopback addresses (127.0.0.2 and up), the
visitor from 127.0.0.1.

  slowloris      heads and bodies trickled byte by byte, from one address
                 reconnecting at once and from many addresses at a time
  visitor_flood  thousands of new visitors from one address, from the
                 address of a logged-on visitor, and from many addresses
  host_names     the board's own names in Host and Origin, in any case,
                 reached through a wildcard listen address and a public name
  utf8           non-ASCII text reaches the page as UTF-8
  enumeration    sign-up and log-on tell nothing of which handles exist:
                 a bad password gets one answer whatever the handle, a
                 taken handle is told only to a sign-up the throttle lets
                 through, and an unknown handle costs a log-on the time a
                 wrong password does

  web_attacks.py --board PATH TEST
"""
import argparse
import http.client
import json
import os
import selectors
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HEAD_SECONDS = 1.0
BODY_SECONDS = 1.0
CONNECTIONS_PER_ADDRESS = 8
VISITORS_PER_ADDRESS = 16
MAX_CONNECTIONS = 64  # the board's cap on HTTP connections in all
MAX_VISITORS = 1024  # the board's cap on visitors in all
SERVED_WITHIN = 2.0  # seconds a normal visitor may wait for an answer
SIGNUPS_PER_HOUR = 2  # from one address

SEED = """
account "Dave Web" password=dave-pass credits=500
account "Erin Web" password=erin-pass credits=500
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Failure(Exception):
    pass


def check(condition, text):
    if not condition:
        raise Failure(text)


class Board:
    """The board on a free port; LISTEN and PUBLIC_NAME go to its settings."""

    def __init__(self, binary, listen="127.0.0.1", public_name=""):
        self.dir = tempfile.mkdtemp(prefix="vidirero-web-attacks-")
        self.port = free_port()
        settings = os.path.join(self.dir, "board.conf")
        with open(os.path.join(self.dir, "test.seed"), "w") as f:
            f.write(SEED)
        with open(settings, "w") as f:
            f.write(f"listen = {listen}\n"
                    f"http_head_seconds = {HEAD_SECONDS}\n"
                    f"http_body_seconds = {BODY_SECONDS}\n"
                    f"http_connections_per_address = {CONNECTIONS_PER_ADDRESS}\n"
                    f"web_visitors_per_address = {VISITORS_PER_ADDRESS}\n"
                    f"signups_per_hour = {SIGNUPS_PER_HOUR}\n"
                    f"public_name = {public_name}\n")
        self.process = subprocess.Popen(
            [binary, "--settings", settings, "--data", os.path.join(self.dir, "data"), "--telnet", "0",
             "--http", str(self.port), "--ssh", "0", "--https", "0", "--seed", os.path.join(self.dir, "test.seed"), "--probe"],
            cwd=self.dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.host = f"127.0.0.1:{self.port}"
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            check(self.process.poll() is None, "the board exited early:\n" + self.output())
            try:
                if Visitor(self).get("/").status == 200:
                    return
            except OSError:
                time.sleep(0.1)
        raise Failure("the board did not serve its page in time")

    def output(self):
        if self.process.poll() is None:
            return ""
        return self.process.stdout.read().decode(errors="replace")

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        code = self.process.returncode
        output = self.output()
        shutil.rmtree(self.dir, ignore_errors=True)
        check(code == 0, f"the board shuts down cleanly (exit {code}):\n{output}")


class Answer:
    def __init__(self, response):
        self.status = response.status
        self.headers = response.headers
        self.body = response.read()

    def json(self):
        return json.loads(self.body.decode("utf-8"))


class Visitor:
    """A browser-like visitor from SOURCE: one keep-alive connection, the
    session cookie and token it was given."""

    def __init__(self, board, source="127.0.0.1", timeout=SERVED_WITHIN):
        self.board, self.source, self.timeout = board, source, timeout
        self.connection = None
        self.cookie = ""
        self.token = ""

    def request(self, method, path, form=None, headers=None):
        """Sends a request and returns the answer.  Like a browser it sends
        it again on a new connection once when the board had closed the one
        kept open."""
        if self.connection is not None:
            try:
                return self.send(method, path, form, headers)
            except (ConnectionError, http.client.RemoteDisconnected):
                pass
        return self.send(method, path, form, headers)

    def send(self, method, path, form, headers):
        if self.connection is None:
            self.connection = http.client.HTTPConnection("127.0.0.1", self.board.port, timeout=self.timeout,
                                                         source_address=(self.source, 0))
        sent = {"Host": self.board.host}
        if self.cookie:
            sent["Cookie"] = self.cookie
        if self.token:
            sent["X-Vidirero-Token"] = self.token
        body = None
        if form is not None:
            body = urllib.parse.urlencode(form)
            sent["Content-Type"] = "application/x-www-form-urlencoded"
        sent.update(headers or {})
        try:
            self.connection.request(method, path, body=body, headers=sent)
            answer = Answer(self.connection.getresponse())
        except (OSError, http.client.HTTPException):
            self.connection.close()
            self.connection = None
            raise
        if answer.headers.get("Connection", "").lower() == "close":
            self.connection.close()
            self.connection = None
        cookie = answer.headers.get("Set-Cookie")
        if cookie:
            self.cookie = cookie.split(";")[0]
        return answer

    def get(self, path):
        return self.request("GET", path)

    def session(self):
        answer = self.get("/api/session")
        check(answer.status == 200, f"GET /api/session answers 200, not {answer.status}")
        state = answer.json()
        self.token = state["token"]
        return state

    def logon(self, handle, password):
        answer = self.request("POST", "/api/logon", {"handle": handle, "password": password})
        if answer.status == 200:
            self.token = answer.json()["token"]
        return answer

    def close(self):
        if self.connection is not None:
            self.connection.close()
            self.connection = None


def served_within(board, seconds, retry=True, source="127.0.0.1"):
    """Seconds until a fresh visitor gets the page; with RETRY it tries again
    while the board turns it away.  Fails after SECONDS."""
    start = time.monotonic()
    while True:
        visitor = Visitor(board, source, timeout=seconds)
        try:
            if visitor.get("/").status == 200:
                return time.monotonic() - start
        except (OSError, http.client.HTTPException):
            pass
        finally:
            visitor.close()
        if not retry or time.monotonic() - start >= seconds:
            raise Failure(f"a normal visitor was not served within {seconds} s" + ("" if retry else " at once"))
        time.sleep(0.02)


def keeps_serving(board, duration, seconds, retry):
    """Visits the page again and again for DURATION, each visit served
    within SECONDS (see served_within).  Returns the slowest."""
    slowest = 0.0
    end = time.monotonic() + duration
    while time.monotonic() < end:
        slowest = max(slowest, served_within(board, seconds, retry))
        time.sleep(0.05)
    return slowest


class Slowloris:
    """Connections from SOURCES that each send the start of a request and
    then one more byte of it every TRICKLE seconds, never finishing.  With
    RECONNECT a connection the board closed is opened again at the next
    byte."""

    def __init__(self, board, sources, start, reconnect, trickle=0.1):
        self.board, self.start, self.reconnect, self.trickle = board, start, reconnect, trickle
        self.selector = selectors.DefaultSelector()
        self.to_reopen = []  # sources whose connection the board closed
        self.longest_open = 0.0
        self.opened = 0
        for source in sources:
            self.open(source)

    def open(self, source):
        sock = socket.socket()
        sock.bind((source, 0))
        sock.connect(("127.0.0.1", self.board.port))
        sock.sendall(self.start.encode())
        sock.setblocking(False)
        self.selector.register(sock, selectors.EVENT_READ, (source, time.monotonic()))
        self.opened += 1

    def closed(self, key):
        source, since = key.data
        self.longest_open = max(self.longest_open, time.monotonic() - since)
        self.selector.unregister(key.fileobj)
        key.fileobj.close()
        if self.reconnect:
            self.to_reopen.append(source)

    def run_for(self, seconds):
        """Trickles for SECONDS, noting every connection the board closes."""
        end = time.monotonic() + seconds
        next_byte = time.monotonic()
        while time.monotonic() < end:
            for key, _ in self.selector.select(timeout=0.02):
                try:
                    gone = key.fileobj.recv(4096) == b""
                except (BlockingIOError, InterruptedError):
                    gone = False
                except OSError:
                    gone = True
                if gone:
                    self.closed(key)
            if time.monotonic() >= next_byte:
                next_byte += self.trickle
                reopen, self.to_reopen = self.to_reopen, []
                for source in reopen:
                    self.open(source)
                for key in list(self.selector.get_map().values()):
                    try:
                        key.fileobj.send(b"x")
                    except (BlockingIOError, InterruptedError):
                        pass
                    except OSError:
                        self.closed(key)

    def still_open(self):
        """The longest any connection still open has been held."""
        now = time.monotonic()
        return max((now - key.data[1] for key in self.selector.get_map().values()), default=0.0)

    def close(self):
        for key in list(self.selector.get_map().values()):
            key.fileobj.close()
        self.selector.close()


class Background(threading.Thread):
    """WORK run in a thread; join() re-raises what it raised."""

    def __init__(self, work):
        super().__init__(daemon=True)
        self.work, self.failure = work, None
        self.start()

    def run(self):
        try:
            self.work()
        except BaseException as e:  # handed to the joining thread
            self.failure = e

    def join(self, timeout=None):
        super().join(timeout)
        if self.failure is not None:
            raise self.failure


def test_slowloris(binary):
    board = Board(binary)
    try:
        head = f"GET / HTTP/1.1\r\nHost: {board.host}\r\nX-Slow: "
        body = f"POST /api/logon HTTP/1.1\r\nHost: {board.host}\r\nContent-Length: 4000\r\n\r\nhandle="
        held = HEAD_SECONDS + 1.0  # the most a trickling connection may be held
        cases = [
            # name, sources, request start; from one address the attacker
            # reconnects at once and every visit must be served at the first
            # try, from many each visit may wait for their time to run out.
            ("heads from one address", ["127.0.0.2"] * MAX_CONNECTIONS, head, True),
            ("bodies from one address", ["127.0.0.3"] * MAX_CONNECTIONS, body, True),
            ("heads from many addresses", [f"127.0.1.{n}" for n in range(1, MAX_CONNECTIONS + 1)], head, False),
        ]
        for name, sources, start, one_address in cases:
            attack = Slowloris(board, sources, start, reconnect=one_address)
            try:
                attack.run_for(0.2)
                bound = SERVED_WITHIN if one_address else held + SERVED_WITHIN
                visitor = Background(lambda: keeps_serving(board, held, bound, retry=not one_address))
                attack.run_for(held + 1.0)
                visitor.join()
                check(attack.longest_open <= held and attack.still_open() <= held,
                      f"{name}: a trickling connection was held {max(attack.longest_open, attack.still_open()):.1f} s")
            finally:
                attack.close()
            print(f"ok: {name}: {attack.opened} connections, none held over {held} s, the visitor served")
    finally:
        board.close()


def flood(board, sources, each):
    """EACH new visitors (GET /api/session without a cookie) from every
    address of SOURCES."""
    for source in sources:
        visitor = Visitor(board, source, timeout=10)
        for _ in range(each):
            visitor.cookie = ""
            visitor.session()
        visitor.close()


def test_visitor_flood(binary):
    board = Board(binary)
    try:
        # One address holds at most its share of visitors waiting to log on.
        first = Visitor(board, "127.0.0.4")
        first.session()
        flood(board, ["127.0.0.4"], VISITORS_PER_ADDRESS)
        first_token = first.token
        first.session()
        check(first.token != first_token, "the oldest waiting visitor of a crowded address made room")

        waiting = Visitor(board, "127.0.0.1")
        waiting.session()
        logged_on = Visitor(board, "127.0.0.3")
        logged_on.session()
        check(logged_on.logon("Dave Web", "dave-pass").status == 200, "Dave Web logs on")

        many = [f"127.0.1.{n}" for n in range(1, 101)]
        flooding = Background(lambda: (flood(board, ["127.0.0.2", "127.0.0.3"], 1100), flood(board, many, 11)))
        slowest = 0.0
        while flooding.is_alive():
            slowest = max(slowest, served_within(board, SERVED_WITHIN, retry=False))
            time.sleep(0.05)
        flooding.join()
        check(slowest <= SERVED_WITHIN, "a normal visitor was served during the flood")

        token = waiting.token
        waiting.session()
        check(waiting.token == token, "the waiting visitor kept his session through the flood")
        check(waiting.logon("Erin Web", "erin-pass").status == 200, "the waiting visitor logs on with his token")
        entry = logged_on.get("/api/entry")
        check(entry.status == 200 and entry.json()["signed_on"], "the logged-on visitor is still on line")
        print(f"ok: 3300 new visitors; the waiting and the logged-on visitor kept their sessions; "
              f"the slowest normal answer took {slowest:.2f} s")
    finally:
        board.close()


def raw_status(board, request, reached):
    """The status the board answers REQUEST with on a connection to REACHED."""
    with socket.socket() as sock:
        sock.settimeout(5)
        sock.connect((reached, board.port))
        sock.sendall(request.encode())
        answer = b""
        while True:
            data = sock.recv(4096)
            if not data:
                break
            answer += data
    return int(answer.split(b" ")[1])


def test_host_names(binary):
    board = Board(binary, listen="0.0.0.0", public_name="board.example.org")
    try:
        port = board.port
        cases = [
            # name, Host, Origin, the address the client reaches, status
            ("loopback", f"127.0.0.1:{port}", None, "127.0.0.1", 200),
            ("localhost in capitals", f"LOCALHOST:{port}", None, "127.0.0.1", 200),
            ("the address reached through the wildcard", f"127.0.0.9:{port}", None, "127.0.0.9", 200),
            ("an address not reached", f"127.0.0.8:{port}", None, "127.0.0.9", 400),
            ("the public name", "Board.Example.Org", None, "127.0.0.1", 200),
            ("a foreign name", f"evil.example:{port}", None, "127.0.0.1", 400),
            ("the board's name, then a foreign one", f"127.0.0.1:{port}\r\nHost: evil.example", None, "127.0.0.1", 400),
            ("the public page over https", "board.example.org", "https://board.example.org", "127.0.0.1", 401),
            ("the page itself", f"localhost:{port}", f"http://localhost:{port}", "127.0.0.1", 401),
            ("a foreign page", f"localhost:{port}", "http://evil.example", "127.0.0.1", 403),
        ]
        for name, host, origin, reached, status in cases:
            headers = f"Host: {host}\r\n" + (f"Origin: {origin}\r\n" if origin else "")
            request = (f"POST /api/logon HTTP/1.1\r\n{headers}Content-Length: 0\r\nConnection: close\r\n\r\n"
                       if origin else f"GET / HTTP/1.1\r\n{headers}Connection: close\r\n\r\n")
            got = raw_status(board, request, reached)
            check(got == status, f"{name}: answered {got}, not {status}")
            print(f"ok: {name}: {status}")
    finally:
        board.close()


def test_utf8(binary):
    board = Board(binary)
    try:
        visitor = Visitor(board)
        visitor.session()
        check(visitor.logon("Dave Web", "dave-pass").status == 200, "Dave Web logs on")
        answer = visitor.request("POST", "/api/check", {"old_handle": "", "new_handle": "Zoë Web"})
        check(answer.status == 200, f"the check answers 200, not {answer.status}")
        check(answer.headers.get("Content-Type") == "application/json; charset=utf-8", "the answer is UTF-8 JSON")
        text = answer.json()["text"]
        check("Zoë Web" in text, f"the handle reaches the page unchanged: {text!r}")
        print(f"ok: {text!r}")
    finally:
        board.close()


def test_enumeration(binary):
    board = Board(binary)
    try:
        def signup(source, handle, password):
            visitor = Visitor(board, source, timeout=10)
            visitor.session()
            answer = visitor.request("POST", "/api/signup", {"handle": handle, "password": password})
            visitor.close()
            return answer.status, answer.json().get("error", "")

        # A password that breaks the rule: the same answer for a free, a
        # taken and a stored handle in another case, as often as asked.
        answers = {signup("127.0.0.5", handle, "abc") for handle in ("Free Handle", "Dave Web", "erin web") * 10}
        check(answers == {(400, "A password has 4 to 100 characters.")}, f"bad passwords were answered {answers}")
        # Sound sign-ups: each counts, taken or not; past the throttle even a
        # taken handle is not told.
        check(signup("127.0.0.5", "Dave Web", "new-pass")[0] == 409, "a taken handle is told within the throttle")
        check(signup("127.0.0.5", "Fred Web", "new-pass")[0] == 200, "a free handle signs up within the throttle")
        for handle in ("Erin Web", "Gina Web"):
            status, text = signup("127.0.0.5", handle, "new-pass")
            check(status == 429 and "Too many sign-ups from your address" in text,
                  f"a sign-up past the throttle was answered {status} {text!r}")
        check(signup("127.0.0.1", "Hugo Web", "new-pass")[0] == 200, "another address signs up meanwhile")

        # A log-on as a handle with no account takes as long as a wrong
        # password for one that exists (a fresh address and handle each
        # time, so that no delay comes between).
        def logon_time(source, handle):
            visitor = Visitor(board, source, timeout=10)
            visitor.session()
            started = time.monotonic()
            status = visitor.logon(handle, "wrong-pass").status
            took = time.monotonic() - started
            visitor.close()
            check(status == 403, f"a wrong log-on was answered {status}")
            return took

        # Known and unknown handles take turns, so that a busy machine slows
        # both alike, and each is judged by its quickest answer, the one
        # least stretched by whatever else the machine was doing: without
        # the stand-in hash an unknown handle answers some thirty times
        # sooner, far below the half allowed here.
        known, unknown = [], []
        for n, handle in enumerate(["Dave Web", "Erin Web"] * 2, 1):
            known.append(logon_time(f"127.0.3.{n}", handle))
            unknown.append(logon_time(f"127.0.4.{n}", f"Nobody {n}"))
        check(min(unknown) >= min(known) / 2,
              f"an unknown handle was answered in {min(unknown) * 1000:.1f} ms, a known one in "
              f"{min(known) * 1000:.1f} ms")
        print(f"ok: one answer to bad passwords; the throttle after {SIGNUPS_PER_HOUR} sign-ups; log-ons "
              f"{min(known) * 1000:.1f} ms (known) and {min(unknown) * 1000:.1f} ms (unknown) at best")
    finally:
        board.close()


TESTS = {
    "slowloris": test_slowloris,
    "visitor_flood": test_visitor_flood,
    "host_names": test_host_names,
    "utf8": test_utf8,
    "enumeration": test_enumeration,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--board", required=True)
    parser.add_argument("test", choices=sorted(TESTS))
    args = parser.parse_args()
    try:
        TESTS[args.test](os.path.abspath(args.board))
    except Failure as e:
        print(f"FAILED: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
