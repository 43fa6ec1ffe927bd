"""phonebook-exchange sync against a real CardDAV server that fails: through a proxy on
127.0.0.1 that answers 500, drops the connection half way through an answer, answers late
or drips, speaks TLS with a certificate made for the test, or asks for Digest.

    faults_test.py PHONEBOOK_EXCHANGE radicale|xandikos

After every fault, a run with the server healthy must bring both sides into step with
nothing lost or doubled. The server, its test password and the test's HOME come from
dav_fixture.py.
"""
import collections
import hashlib
import http.client
import http.server
import os
import random
import re
import secrets
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree as ET

from dav_fixture import PASSWORD, USER, Server, write_netrc

EXCHANGE, SERVER = sys.argv[1], sys.argv[2]

# A value short enough for the tests: the server's silence, in seconds, after which a run
# gives up.
TIMEOUT = 2


class FaultProxy:
    """Passes requests on to the server, except where `fault(method, body)` says otherwise:
    None passes the request on; ("status", N) answers N without asking the server;
    ("half", None) sends the server's answer with its whole Content-Length but half of its
    body and closes; ("none", None) closes with no answer once the server has answered; ("late", SECONDS) waits before answering; ("drip", SECONDS) sends the
    answer a byte every SECONDS. With `tls` (a certificate and key file) it speaks https;
    with `digest` ((user, password)) it lets in only requests signed by Digest (RFC 7616,
    MD5, qop=auth) and passes them on without their Authorization."""

    REALM = "phonebook-test"

    def __init__(self, server, tls=None, digest=None):
        self.requests = []  # (method, Authorization scheme or "")
        self.fault = lambda method, body: None
        self.nonces = set()
        proxy = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do(self):
                body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
                auth = self.headers.get("Authorization", "")
                proxy.requests.append((self.command, auth.split(" ", 1)[0]))
                headers = {k: v for k, v in self.headers.items()
                           if k.lower() not in ("connection", "keep-alive", "expect")}
                if digest:
                    if not proxy.digest_ok(self.command, self.path, auth, *digest):
                        nonce = secrets.token_hex(16)
                        proxy.nonces.add(nonce)
                        return self.answer(401, [("WWW-Authenticate",
                                                  f'Digest realm="{proxy.REALM}", qop="auth", '
                                                  f'algorithm=MD5, nonce="{nonce}"')], b"")
                    headers.pop("Authorization", None)
                kind, arg = proxy.fault(self.command, body) or (None, None)
                if kind == "status":
                    return self.answer(arg, [], b"the test's fault\n")
                c = http.client.HTTPConnection("127.0.0.1", server.port, timeout=30)
                c.request(self.command, self.path, body=body or None, headers=headers)
                r = c.getresponse()
                data = r.read()
                c.close()
                keep = [(k, v) for k, v in r.getheaders()
                        if k.lower() not in ("connection", "transfer-encoding", "content-length",
                                             "keep-alive")]
                if kind == "late":
                    time.sleep(arg)
                if kind == "none":
                    self.close_connection = True
                elif kind == "half":
                    self.answer(r.status, keep, data, send=len(data) // 2)
                    self.close_connection = True
                elif kind == "drip":
                    self.answer(r.status, keep, data, drip=arg)
                else:
                    self.answer(r.status, keep, data)

            def answer(self, status, headers, data, send=None, drip=None):
                try:
                    self.send_response(status)
                    for k, v in headers:
                        self.send_header(k, v)
                    self.send_header("Content-Length", str(len(data)))
                    self.end_headers()
                    if drip:
                        for i in range(len(data)):
                            self.wfile.write(data[i:i + 1])
                            self.wfile.flush()
                            time.sleep(drip)
                    else:
                        self.wfile.write(data[:send])
                except OSError:  # the command gave up on this answer
                    self.close_connection = True

            def log_message(self, *args):
                pass

        for method in ("GET", "PUT", "DELETE", "PROPFIND", "REPORT", "OPTIONS", "HEAD"):
            setattr(Handler, "do_" + method, Handler.do)
        class Quiet(http.server.ThreadingHTTPServer):
            daemon_threads = True

            def handle_error(self, request, address):  # a command killed half way
                if not isinstance(sys.exc_info()[1], OSError):
                    super().handle_error(request, address)

        self.httpd = Quiet(("127.0.0.1", 0), Handler)
        if tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*tls)
            self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.port = self.httpd.server_address[1]
        self.url = ("https" if tls else "http") + f"://127.0.0.1:{self.port}{server.collection}"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def digest_ok(self, method, uri, auth, user, password):
        if not auth.startswith("Digest "):
            return False
        f = {k: a or b for k, a, b in re.findall(r'(\w+)=(?:"([^"]*)"|([^,\s]*))', auth[7:])}
        md5 = lambda s: hashlib.md5(s.encode()).hexdigest()
        if f.get("username") != user or f.get("nonce") not in self.nonces or f.get("uri") != uri:
            return False
        ha1 = md5(f"{user}:{self.REALM}:{password}")
        ha2 = md5(f"{method}:{uri}")
        expected = md5(f"{ha1}:{f['nonce']}:{f.get('nc')}:{f.get('cnonce')}:auth:{ha2}")
        return f.get("qop") == "auth" and f.get("response") == expected

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def multiget(method, body):
    return method == "REPORT" and b"addressbook-multiget" in body


def listing(method, body):
    return method == "PROPFIND" and b"getetag" in body


class Faults(unittest.TestCase):
    def setUp(self):
        self.start()

    def start(self):
        """A new server, proxy and book; a table's case calls it again for each row."""
        self.root = tempfile.mkdtemp(prefix="sync-faults-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.server = Server(SERVER, self.root)
        self.addCleanup(self.server.stop)
        self.proxy = FaultProxy(self.server)
        self.addCleanup(self.proxy.stop)
        self.book = os.path.join(self.root, "book.xml")
        self.state_path = os.path.join(self.root, ".book.xml.sync")
        if SERVER == "radicale":
            self.netrc(f"machine 127.0.0.1 login {USER} password {PASSWORD}\n")

    def netrc(self, text):
        write_netrc(self.root, text)

    def command(self, *args, env=None):
        return [EXCHANGE, "sync", self.book, *args], dict(self.server.env, **(env or {}))

    def sync(self, *args, code=0, env=None):
        cmd, e = self.command(*args, env=env)
        r = subprocess.run(cmd, env=e, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           timeout=120)
        self.assertEqual(r.returncode, code, r.stdout + r.stderr)
        return r

    def write_book(self, nicks):
        with open(self.book, "w", encoding="cp1251") as f:
            f.write('<?xml version="1.0" encoding="WINDOWS-1251"?>\n<parent>\n')
            for n in nicks:
                f.write(f"  <user><groupname>g</groupname><nick>{n}</nick></user>\n")
            f.write("</parent>\n")

    def read_bytes(self, path):
        with open(path, "rb") as f:
            return f.read()

    def read_book(self):
        return self.read_bytes(self.book).decode("cp1251")

    def book_records(self):
        """[(uid, nick)] of the book, in its order."""
        out = []
        for r in re.findall(r"<user>.*?</user>", self.read_book(), re.S):
            uid = re.search(r"<uid>(.*?)</uid>", r)
            out.append((uid.group(1) if uid else None, re.search(r"<nick>(.*?)</nick>", r).group(1)))
        return out

    def server_cards(self):
        """{UID: (href, nick)} of the server, as another client sees them."""
        status, _, body = self.server.request(
            "REPORT", self.server.collection,
            '<?xml version="1.0"?><C:addressbook-query xmlns:D="DAV:" '
            'xmlns:C="urn:ietf:params:xml:ns:carddav"><D:prop><D:getetag/><C:address-data/>'
            '</D:prop></C:addressbook-query>', {"Depth": "1", "Content-Type": "application/xml"})
        self.assertEqual(status, 207, body)
        out = {}
        uids = []
        for response in ET.fromstring(body).iter("{DAV:}response"):
            href = response.find("{DAV:}href").text
            data = response.find(".//{urn:ietf:params:xml:ns:carddav}address-data")
            if data is None or not data.text:
                continue
            uid = re.search(r"^UID:(.*?)\r?$", data.text, re.M).group(1)
            nick = re.search(r"^NICKNAME:(.*?)\r?$", data.text, re.M).group(1)
            uids.append(uid)
            out[uid] = (href, nick)
        self.assertEqual(len(uids), len(out), "two cards with one UID")
        return out

    def put_card(self, uid, nick):
        href = self.server_cards().get(uid, (f"{self.server.collection}{uid}.vcf",))[0]
        card = (f"BEGIN:VCARD\r\nVERSION:3.0\r\nUID:{uid}\r\nFN:{nick}\r\nN:{nick};;;;\r\n"
                f"NICKNAME:{nick}\r\nEND:VCARD\r\n")
        status, _, _ = self.server.request("PUT", href, card, {"Content-Type": "text/vcard"})
        self.assertIn(status, (201, 204))

    def delete_card(self, uid):
        status, _, _ = self.server.request("DELETE", self.server_cards()[uid][0])
        self.assertIn(status, (200, 204))

    def edit_book(self, edits=(), deletes=(), appends=()):
        text = self.read_book()
        for old, new in edits:
            self.assertIn(f"<nick>{old}</nick>", text)
            text = text.replace(f"<nick>{old}</nick>", f"<nick>{new}</nick>", 1)
        for n in deletes:
            text, count = re.subn(r"[ \t]*<user>(?:(?!</user>).)*<nick>%s</nick>.*?</user>\n?"
                                  % re.escape(n), "", text, flags=re.S)
            self.assertEqual(count, 1, n)
        for n in appends:
            text = text.replace("</parent>",
                                f"  <user><groupname>g</groupname><nick>{n}</nick></user>\n"
                                "</parent>")
        with open(self.book, "w", encoding="cp1251") as f:
            f.write(text)

    def assert_in_step(self, nicks):
        """Book and server hold exactly `nicks` (a list, repeats counted), the same UIDs
        for the same contents, no UID twice; and the exchange reads the book."""
        records = self.book_records()
        cards = self.server_cards()
        uids = [u for u, _ in records]
        self.assertNotIn(None, uids)
        self.assertEqual(len(set(uids)), len(uids), "two records with one UID")
        self.assertEqual(collections.Counter(n for _, n in records), collections.Counter(nicks))
        self.assertEqual({u: n for u, n in records}, {u: n for u, (_, n) in cards.items()})
        out = os.path.join(self.root, "export.vcf")
        r = subprocess.run([EXCHANGE, "export", self.book, out], env=self.server.env,
                           capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(out, encoding="utf-8") as f:
            self.assertEqual(f.read().count("BEGIN:VCARD"), len(nicks))

    def assert_nothing_to_do(self):
        r = self.sync()
        self.assertEqual(r.stdout.split("\n", 1)[1],
                         "  book: 0 created, 0 changed, 0 deleted\n"
                         "  server: 0 created, 0 changed, 0 deleted\n  conflicts: 0\n")

    def pending_changes(self):
        """A synced book of six, then a change of every kind on both sides; what both sides
        hold once in step."""
        self.write_book(["keep", "bookEdit", "serverEdit", "bookDel", "serverDel", "both"])
        self.sync(self.proxy.url)
        uid = {n: u for u, n in self.book_records()}
        self.edit_book(edits=[("bookEdit", "bookEdit2"), ("both", "both-book")],
                       deletes=["bookDel"], appends=["bookNew"])
        self.put_card(uid["serverEdit"], "serverEdit2")
        self.put_card(uid["both"], "both-server")
        self.delete_card(uid["serverDel"])
        self.put_card("server-new", "serverNew")
        return ["keep", "bookEdit2", "serverEdit2", "both-book", "both-server (другая версия)",
                "bookNew", "serverNew"]

    def test_a_server_that_fails_before_the_book_is_written(self):
        # Each fault comes before the book is written: the run stops, and neither the book
        # nor the state has changed.
        cases = [
            # (name, which request, the fault, exit status, the message after the URL)
            ("listing answers 500", listing, ("status", 500), 1,
             "the server failed to list the address book's cards (500)"),
            ("fetch answers 500", multiget, ("status", 500), 1,
             "the server failed to give the cards asked for (500)"),
            ("fetch dropped half way", multiget, ("half", None), 3,
             "the connection was closed before the whole answer came"),
            # libcurl averages the speed over some seconds, the request's own included.
            ("fetch answered late", multiget, ("late", TIMEOUT + 10), 3,
             f"the server sent nothing for {TIMEOUT} seconds"),
            ("fetch dripped", multiget, ("drip", 0.2), 3,
             f"the server took longer than {10 * TIMEOUT} seconds to answer"),
        ]
        for name, where, fault, code, message in cases:
            with self.subTest(name):
                if name != cases[0][0]:
                    self.start()
                expected = self.pending_changes()
                book, state = self.read_bytes(self.book), self.read_bytes(self.state_path)
                self.proxy.fault = lambda method, body: fault if where(method, body) else None
                r = self.sync(code=code, env={"PHONEBOOK_SYNC_TIMEOUT": str(TIMEOUT)})
                self.assertEqual(r.stderr, f"phonebook-exchange sync: {self.proxy.url}: "
                                 f"{message}; nothing was changed\n")
                self.assertEqual(self.read_bytes(self.book), book)
                self.assertEqual(self.read_bytes(self.state_path), state)
                self.proxy.fault = lambda method, body: None
                self.sync()
                self.assert_in_step(expected)
                self.assert_nothing_to_do()

    def test_a_server_that_fails_after_the_book_is_written(self):
        # The book takes the server's changes; the server's own fail, card by card (a
        # refusal) or all from the first that gets no answer (a dropped connection: the
        # server did write that card). The next run finishes, nothing doubled.
        def put(method, body):
            return method == "PUT"

        cases = [
            # (name, which request, the fault, exit status, the messages)
            ("writes answer 500", put, ("status", 500), 1,
             lambda href: [f'{href["bookEdit2"]} ("bookEdit2"): the server refused the card (500)',
                           f'{href["both-book"]} ("both-book"): the server refused the card (500)',
                           f'{href["both-server (другая версия)"]} ("both-server (другая '
                           'версия)"): the server refused the card (500)',
                           f'{href["bookNew"]} ("bookNew"): the server refused the card (500)']),
            ("a delete answers 500", lambda method, body: method == "DELETE", ("status", 500), 1,
             lambda href: [f'{href["bookDel"]}: the server refused to delete the card (500)']),
            ("a write's answer dropped", lambda method, body: method == "PUT" and
             b"NICKNAME:bookEdit2" in body, ("none", None), 3,
             lambda href: [f'{href["bookEdit2"]}: the server closed the connection without an '
                           'answer; the next sync finishes what this one began']),
        ]
        for name, where, fault, code, messages in cases:
            with self.subTest(name):
                if name != cases[0][0]:
                    self.start()
                expected = self.pending_changes()
                # Each card by its address: the server's as it lists them, the new ones'
                # made of their UIDs.
                origin = self.proxy.url.split(self.server.collection)[0]
                href = {n: origin + h for h, n in self.server_cards().values()}
                self.proxy.fault = lambda method, body: fault if where(method, body) else None
                r = self.sync(code=code)
                self.proxy.fault = lambda method, body: None
                for u, n in self.book_records():
                    href.setdefault(n, f"{self.proxy.url}{u}.vcf")
                self.assertEqual(sorted(r.stderr.splitlines()),
                                 sorted("phonebook-exchange sync: " + m for m in messages(href)))
                self.sync()
                self.assert_in_step(expected)
                self.assert_nothing_to_do()

    def test_a_run_stopped_before_its_state_was_kept_keeps_one_copy_of_a_conflict(self):
        # Stopped between the book's save and the state's: the book holds the copy of the
        # server's version already, and the server may hold its card.
        cases = [
            ("no card written", lambda method, body: method == "PUT"),
            ("the copy's card written",
             lambda method, body: method == "PUT" and "другая версия".encode() not in body),
        ]
        for name, where in cases:
            with self.subTest(name):
                if name != cases[0][0]:
                    self.start()
                expected = self.pending_changes()
                state = self.read_bytes(self.state_path)
                self.proxy.fault = lambda method, body: ("status", 503) if where(method, body) \
                    else None
                self.sync(code=1)
                self.proxy.fault = lambda method, body: None
                with open(self.state_path, "wb") as f:
                    f.write(state)
                self.sync()
                self.assert_in_step(expected)
                self.assert_nothing_to_do()

    def test_a_run_killed_at_random_moments(self):
        # Each round changes both sides (a conflict among the changes), kills a run after a
        # random delay within the time a whole run takes, and lets the next run finish.
        seed = int(os.environ.get("PHONEBOOK_KILL_SEED", "1"))
        rng = random.Random(seed)
        self.write_book([f"r{i}" for i in range(8)])
        started = time.monotonic()
        self.sync(self.proxy.url)
        whole = time.monotonic() - started
        files = sorted(os.listdir(self.root) + ["export.vcf"])  # nothing left half done
        expected = [f"r{i}" for i in range(8)]
        for round_ in range(20):
            uid = {n: u for u, n in self.book_records()}
            book_edit, server_edit, book_del, server_del, both = rng.sample(sorted(uid), 5)
            n = lambda what: f"{what}{round_}"
            self.edit_book(edits=[(book_edit, n("be")), (both, n("cb"))], deletes=[book_del],
                           appends=[n("bn")])
            self.put_card(uid[server_edit], n("se"))
            self.put_card(uid[both], n("cs"))
            self.delete_card(uid[server_del])
            self.put_card(f"server-{round_}", n("sn"))
            for gone in (book_edit, server_edit, book_del, server_del, both):
                expected.remove(gone)
            expected += [n("be"), n("cb"), n("bn"), n("se"), n("cs") + " (другая версия)",
                         n("sn")]
            delay = rng.uniform(0, whole * 1.2)
            cmd, env = self.command()
            p = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(delay)
            p.send_signal(signal.SIGKILL)
            p.wait()
            try:
                self.sync()
                self.assert_in_step(expected)
                self.assertEqual(sorted(os.listdir(self.root)), files)
            except AssertionError as e:
                raise AssertionError(f"seed {seed}, round {round_}, killed after {delay:.3f} s "
                                     f"of a {whole:.3f} s run: {e}") from e
        self.assert_nothing_to_do()

    def test_a_wrong_password(self):
        if SERVER != "radicale":
            self.skipTest("Xandikos has no log-in of its own")
        self.write_book(["a"])
        self.netrc(f"machine 127.0.0.1 login {USER} password wrong-password\n")
        r = self.sync(self.proxy.url, code=3)
        self.assertEqual(r.stderr, f"phonebook-exchange sync: {self.proxy.url}: the server did "
                         "not accept the user name and password (401)\n")
        self.netrc(f"machine 127.0.0.1 login {USER} password {PASSWORD}\n")
        self.sync(self.proxy.url)
        self.assert_in_step(["a"])
        for folder, _, names in os.walk(self.root):
            for name in names:
                path = os.path.join(folder, name)
                if path in (os.path.join(self.root, ".netrc"), os.path.join(self.root, "users")):
                    continue
                data = self.read_bytes(path)
                self.assertNotIn(b"wrong-password", data, path)
                self.assertNotIn(PASSWORD.encode(), data, path)

    def tls_proxy(self, **kwargs):
        cert, key = (os.path.join(self.root, n) for n in ("cert.pem", "key.pem"))
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", cert], check=True, capture_output=True)
        proxy = FaultProxy(self.server, tls=(cert, key), **kwargs)
        self.addCleanup(proxy.stop)
        return proxy, cert

    def test_tls_with_a_certificate_of_its_own(self):
        proxy, cert = self.tls_proxy()
        self.write_book(["a"])
        r = self.sync(proxy.url, code=3)
        self.assertEqual(r.stderr, f"phonebook-exchange sync: {proxy.url}: the server's "
                         "certificate could not be verified (SSL certificate problem: "
                         "self-signed certificate); for a server whose authority is not the "
                         "system's, give its certificate with --ca-file\n")
        self.assertFalse(os.path.exists(self.state_path))
        # Trusted, the password goes by Basic over the TLS connection (Radicale asks for it).
        self.sync(proxy.url, "--ca-file", cert)
        self.assert_in_step(["a"])
        if SERVER == "radicale":
            self.assertIn(("PUT", "Basic"), proxy.requests)

    def test_digest(self):
        if SERVER != "xandikos":
            self.skipTest("the Digest proxy stands in front of Xandikos, which has no log-in")
        proxy = FaultProxy(self.server, digest=(USER, PASSWORD))
        self.addCleanup(proxy.stop)
        self.netrc(f"machine 127.0.0.1 login {USER} password {PASSWORD}\n")
        self.write_book(["a", "b"])
        self.put_card("server-1", "c")
        self.sync(proxy.url)
        self.assert_in_step(["a", "b", "c"])
        # The first request went by Basic; from its answer on, Digest alone.
        self.assertEqual(proxy.requests[0], ("PROPFIND", "Basic"))
        self.assertNotIn("Basic", [scheme for _, scheme in proxy.requests[1:]])
        self.assertIn(("PUT", "Digest"), proxy.requests)
        self.edit_book(edits=[("a", "a2")])
        self.sync()
        self.assert_in_step(["a2", "b", "c"])
        self.netrc(f"machine 127.0.0.1 login {USER} password wrong\n")
        r = self.sync(code=3)
        self.assertEqual(r.stderr, f"phonebook-exchange sync: {proxy.url}: the server did not "
                         "accept the user name and password (401); nothing was changed\n")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
