"""phonebook-exchange sync against a real CardDAV server on 127.0.0.1.

    sync_test.py PHONEBOOK_EXCHANGE radicale|xandikos

The server runs with a temporary store; Radicale asks for a test password (an htpasswd
file), Xandikos has no log-in of its own. HOME and the XDG folders lie in the test's
temporary folder, and no process gets a session bus. The server's side is changed
through plain HTTP requests, as another client would change it.
"""
import base64
import fcntl
import http.client
import http.server
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import uuid

EXCHANGE = sys.argv[1]
SERVER = sys.argv[2]
USER, PASSWORD = "alice", "test-password"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    def __init__(self, kind, root):
        self.kind, self.root = kind, root
        self.port = free_port()
        self.env = dict(os.environ, HOME=root, XDG_CONFIG_HOME=root + "/.config",
                        XDG_CACHE_HOME=root + "/.cache", XDG_DATA_HOME=root + "/.local/share",
                        XDG_STATE_HOME=root + "/.local/state",
                        DBUS_SESSION_BUS_ADDRESS="disabled:")
        self.log = open(os.path.join(root, kind + ".log"), "wb")
        log = self.log
        if kind == "radicale":
            with open(os.path.join(root, "users"), "w") as f:
                f.write(f"{USER}:{PASSWORD}\n")
            cmd = ["/usr/bin/python3", "-m", "radicale", "--config", "",
                   "--server-hosts", f"127.0.0.1:{self.port}",
                   "--storage-filesystem-folder", os.path.join(root, "store"),
                   "--auth-type", "htpasswd",
                   "--auth-htpasswd-filename", os.path.join(root, "users"),
                   "--auth-htpasswd-encryption", "plain", "--logging-level", "warning"]
            self.collection = f"/{USER}/contacts/"
        else:
            cmd = ["/usr/bin/xandikos", "-d", os.path.join(root, "store"), "--defaults",
                   "-l", "127.0.0.1", "-p", str(self.port)]
            self.collection = "/user/contacts/addressbook/"
        self.proc = subprocess.Popen(cmd, env=self.env, stdout=log, stderr=log)
        deadline = time.time() + 30
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), 0.2).close()
                break
            except OSError:
                if time.time() > deadline or self.proc.poll() is not None:
                    raise RuntimeError(kind + " did not start")
                time.sleep(0.1)
        if kind == "radicale":
            body = ('<?xml version="1.0"?><mkcol xmlns="DAV:" '
                    'xmlns:C="urn:ietf:params:xml:ns:carddav"><set><prop><resourcetype>'
                    '<collection/><C:addressbook/></resourcetype><displayname>Contacts'
                    '</displayname></prop></set></mkcol>')
            status, _, _ = self.request("MKCOL", self.collection, body)
            assert status == 201, status

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:  # Radicale now and then keeps on past a SIGTERM
            self.proc.kill()
            self.proc.wait()
        self.log.close()

    def request(self, method, path, body=None, headers=None):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        h = dict(headers or {})
        if self.kind == "radicale":
            token = base64.b64encode(f"{USER}:{PASSWORD}".encode()).decode()
            h["Authorization"] = "Basic " + token
        c.request(method, path, body=body.encode() if isinstance(body, str) else body, headers=h)
        r = c.getresponse()
        data = r.read()
        c.close()
        return r.status, dict(r.getheaders()), data

    # The server's cards as another client sees them: {UID: card text}.
    def cards(self):
        status, _, body = self.request(
            "REPORT", self.collection,
            '<?xml version="1.0"?><C:addressbook-query xmlns:D="DAV:" '
            'xmlns:C="urn:ietf:params:xml:ns:carddav"><D:prop><D:getetag/><C:address-data/>'
            '</D:prop></C:addressbook-query>', {"Depth": "1", "Content-Type": "application/xml"})
        assert status == 207, (status, body)
        out = {}
        for data in re.findall(rb"address-data[^>]*>(.*?)</[^>]*address-data>", body, re.S):
            text = data.decode().replace("&#13;", "\r").replace("&lt;", "<").replace(
                "&gt;", ">").replace("&amp;", "&")
            m = re.search(r"^UID:(.*?)\r?$", text, re.M)
            out[m.group(1)] = text
        return out

    def href(self, uid):
        status, _, body = self.request(
            "PROPFIND", self.collection,
            '<?xml version="1.0"?><D:propfind xmlns:D="DAV:"><D:prop><D:getetag/></D:prop>'
            '</D:propfind>', {"Depth": "1", "Content-Type": "application/xml"})
        for href in re.findall(rb"<[^>]*href>([^<]*)</", body):
            href = href.decode()
            if href.rstrip("/") == self.collection.rstrip("/"):
                continue
            s, _, card = self.request("GET", href)
            if s == 200 and f"UID:{uid}" in card.decode():
                return href
        return None

    def put(self, uid, nick, extra=""):
        card = (f"BEGIN:VCARD\r\nVERSION:3.0\r\nUID:{uid}\r\nFN:{nick}\r\nN:{nick};;;;\r\n"
                f"NICKNAME:{nick}\r\n{extra}END:VCARD\r\n")
        href = self.href(uid) or self.collection + uid + ".vcf"
        status, _, _ = self.request("PUT", href, card, {"Content-Type": "text/vcard"})
        assert status in (201, 204), status

    def delete(self, uid):
        href = self.href(uid)
        status, _, body = self.request("DELETE", href)
        assert status in (200, 204), (status, href, body)


class Proxy:
    """Stands between the command and the server on a port of its own: counts the requests
    and lets a test act on the server just before a request goes on (another client's
    change that lands between the command's listing and its write)."""

    def __init__(self, server):
        self.requests = []
        self.before = None  # called with (method, headers) before a request is passed on
        proxy = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.0"

            def do(self):
                body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
                proxy.requests.append(self.command)
                if proxy.before:
                    proxy.before(self.command, self.headers)
                c = http.client.HTTPConnection("127.0.0.1", server.port, timeout=30)
                skip = ("connection", "keep-alive", "proxy-connection", "expect")
                c.request(self.command, self.path, body=body if body else None,
                          headers={k: v for k, v in self.headers.items()
                                   if k.lower() not in skip})
                r = c.getresponse()
                data = r.read()
                c.close()
                self.send_response(r.status)
                for k, v in r.getheaders():
                    if k.lower() not in ("connection", "transfer-encoding", "content-length",
                                         "keep-alive"):
                        self.send_header(k, v)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        for method in ("GET", "PUT", "DELETE", "PROPFIND", "REPORT", "OPTIONS", "HEAD"):
            setattr(Handler, "do_" + method, Handler.do)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Sync(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="sync-")
        self.server = Server(SERVER, self.root)
        self.book = os.path.join(self.root, "book.xml")
        self.url = f"http://127.0.0.1:{self.server.port}/"
        if SERVER == "radicale":
            self.netrc(f"machine 127.0.0.1 login {USER} password {PASSWORD}\n")

    def tearDown(self):
        self.server.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def netrc(self, text, mode=0o600):
        path = os.path.join(self.root, ".netrc")
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)

    def sync(self, *args, code=0):
        r = subprocess.run([EXCHANGE, "sync", self.book, *args], env=self.server.env,
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120,
                           start_new_session=True)
        self.assertEqual(r.returncode, code, r.stdout + r.stderr)
        return r

    def write_book(self, *records):
        with open(self.book, "w", encoding="cp1251") as f:
            f.write('<?xml version="1.0" encoding="WINDOWS-1251"?>\n<parent>\n')
            for r in records:
                f.write("  " + r + "\n")
            f.write("</parent>\n")

    def read_book(self):
        with open(self.book, encoding="cp1251") as f:
            return f.read()

    def records(self):
        return re.findall(r"<user>.*?</user>", self.read_book(), re.S)

    def nicks(self):
        return sorted(re.search(r"<nick>(.*?)</nick>", r, re.S).group(1) for r in self.records())

    def edit_book(self, old, new):
        text = self.read_book()
        self.assertIn(old, text)
        with open(self.book, "w", encoding="cp1251") as f:
            f.write(text.replace(old, new, 1))

    def uid_of(self, nick):
        for r in self.records():
            if f"<nick>{nick}</nick>" in r:
                return re.search(r"<uid>(.*?)</uid>", r).group(1)
        self.fail("no record " + nick)

    def server_nicks(self):
        return sorted(re.search(r"^NICKNAME:(.*?)\r?$", c, re.M).group(1)
                      for c in self.server.cards().values())

    def state(self, token=True):
        with open(os.path.join(self.root, ".book.xml.sync")) as f:
            text = f.read()
        return text if token else self.state_without_token(text)

    @staticmethod
    def state_without_token(text):
        return re.sub(r"^token\t.*\n", "", text, flags=re.M)

    def summary(self, r):
        return r.stdout.split("\n", 1)[1]

    def test_first_sync_both_ways_then_nothing_changes(self):
        self.write_book("<user><groupname>Друзья</groupname><nick>Аня</nick><family>Иванова"
                        "</family></user>",
                        "<user><groupname>Работа</groupname><nick>Боря</nick></user>")
        self.server.put("server-1", "Вера", "TEL;TYPE=CELL:+7 900\r\nNOTE:keep me\r\n")
        r = self.sync(self.url)
        self.assertEqual(self.summary(r),
                         "  book: 1 created, 0 changed, 0 deleted\n"
                         "  server: 2 created, 0 changed, 0 deleted\n  conflicts: 0\n")
        self.assertEqual(self.nicks(), ["Аня", "Боря", "Вера"])
        self.assertEqual(self.server_nicks(), ["Аня", "Боря", "Вера"])
        self.assertEqual(self.uid_of("Вера"), "server-1")
        self.assertIn("<phone0>+7 900</phone0>", self.read_book())
        # A second run, from the kept URL, changes nothing on either side.
        book = self.read_book()
        state = self.state()
        self.assertNotIn(PASSWORD, state)
        cards = self.server.cards()
        r = self.sync()
        self.assertEqual(self.summary(r),
                         "  book: 0 created, 0 changed, 0 deleted\n"
                         "  server: 0 created, 0 changed, 0 deleted\n  conflicts: 0\n")
        self.assertEqual(self.read_book(), book)
        # Only the collection's sync-token moves on, past this program's own writes.
        self.assertEqual(self.state(token=False), self.state_without_token(state))
        self.assertEqual(self.server.cards(), cards)
        # An edit in the book keeps what the server's card held beside the book's fields.
        self.edit_book("<nick>Вера</nick>", "<nick>Вера П.</nick>")
        self.sync()
        self.assertIn("NOTE:keep me", self.server.cards()["server-1"])

    def test_every_rule(self):
        self.write_book(*[f"<user><groupname>g</groupname><nick>{n}</nick></user>"
                          for n in ["keep", "bookEdit", "serverEdit", "bookDel", "serverDel",
                                    "bookDelServerEdit", "serverDelBookEdit", "both"]])
        self.sync(self.url)
        uid = {n: self.uid_of(n) for n in self.nicks()}
        self.edit_book("<nick>bookEdit</nick>", "<nick>bookEdit2</nick>")
        self.server.put(uid["serverEdit"], "serverEdit2")
        text = self.read_book()
        for n in ["bookDel", "bookDelServerEdit"]:
            text = re.sub(r"<user>(?:(?!</user>).)*<nick>%s</nick>.*?</user>" % n, "", text,
                          flags=re.S)
        with open(self.book, "w", encoding="cp1251") as f:
            f.write(text)
        self.server.delete(uid["serverDel"])
        self.server.put(uid["bookDelServerEdit"], "bookDelServerEdit2")
        self.server.delete(uid["serverDelBookEdit"])
        self.edit_book("<nick>serverDelBookEdit</nick>", "<nick>serverDelBookEdit2</nick>")
        self.edit_book("<nick>both</nick>", "<nick>both-book</nick>")
        self.server.put(uid["both"], "both-server")
        r = self.sync()
        self.assertEqual(self.summary(r),
                         "  book: 2 created, 1 changed, 1 deleted\n"
                         "  server: 2 created, 2 changed, 1 deleted\n  conflicts: 1\n"
                         "    both-book (the server's version is kept as "
                         "\"both-server (другая версия)\")\n")
        expected = ["bookDelServerEdit2", "bookEdit2", "both-book", "both-server (другая версия)",
                    "keep", "serverDelBookEdit2", "serverEdit2"]
        self.assertEqual(self.nicks(), expected)
        self.assertEqual(self.server_nicks(), expected)
        r = self.sync()
        self.assertIn("book: 0 created, 0 changed, 0 deleted\n  server: 0 created, 0 changed, "
                      "0 deleted\n  conflicts: 0\n", r.stdout)

    def test_a_sync_keeps_the_bytes_of_what_it_does_not_change(self):
        # A book laid out by hand: a comment, tabs, a record that has its UID already, and
        # a record on one line.
        named = ("<user>\t<groupname>g</groupname> <nick>named</nick><family>Ершов</family>"
                 "<name/><lastname/><sex/><birthday/><icq/><adress/><emails/><phonenumbers/>"
                 "\n\t\t<uid>hand-made-1</uid><!-- mine --></user>")
        with open(self.book, "w", encoding="cp1251") as f:
            f.write('<?xml version="1.0" encoding="windows-1251" standalone="yes"?>\n'
                    "<!-- the family's book -->\n<parent>\n\t" + named + "  <!-- after -->\n"
                    "\t<user><groupname>g</groupname><nick>plain</nick></user>\n</parent>\n")
        # Everything but the records, which a save writes only where it changed one.
        outside = lambda text: re.sub(r"<user>.*?</user>", "<user/>", text, flags=re.S)
        before = self.read_book()
        self.server.put("server-1", "server")
        self.sync(self.url)
        first = self.read_book()
        # The server's card is appended on a line of its own.
        self.assertEqual(outside(first),
                         outside(before).replace("</parent>", "  <user/>\n</parent>"))
        self.assertEqual(self.records()[0], named)  # it had its UID: only sent to the server
        self.assertEqual(self.server_nicks(), ["named", "plain", "server"])
        # A change on the server rewrites its record alone.
        self.server.put(self.uid_of("plain"), "plain2")
        self.sync()
        second = self.read_book()
        self.assertEqual(outside(second), outside(first))
        self.assertEqual(self.records()[0], named)
        self.assertEqual(self.records()[2], re.findall(r"<user>.*?</user>", first, re.S)[2])
        self.assertEqual(self.nicks(), ["named", "plain2", "server"])
        self.assertIn("<uid>" + self.uid_of("plain2") + "</uid>", self.records()[1])

    def test_a_card_changed_on_the_server_meanwhile_is_kept_at_the_next_run(self):
        proxy = Proxy(self.server)
        self.addCleanup(proxy.stop)
        self.write_book("<user><groupname/><nick>a</nick></user>")
        self.sync(f"http://127.0.0.1:{proxy.port}{self.server.collection}")
        uid = self.uid_of("a")
        # The run after lists the cards again (the first one changed the collection since its
        # listing); from then on a run that finds nothing changed asks the collection's
        # sync-token alone.
        self.sync()
        proxy.requests.clear()
        self.sync()
        self.assertEqual(proxy.requests, ["PROPFIND"])
        # Another client changes the card between this run's listing and its write: the
        # server refuses the write (412), the book keeps its version, the card is named.
        self.edit_book("<nick>a</nick>", "<nick>a2</nick>")

        def change_first(method, headers):
            if method == "PUT" and headers.get("If-Match"):
                proxy.before = None
                self.server.put(uid, "a-server")

        proxy.before = change_first
        r = self.sync(code=1)
        self.assertIn("the card changed on the server meanwhile (412); the next sync keeps "
                      "both versions", r.stderr)
        self.assertIn(uid, r.stderr)
        self.assertEqual(self.nicks(), ["a2"])
        self.assertEqual(self.server_nicks(), ["a-server"])
        # The next run keeps both.
        r = self.sync()
        self.assertIn("conflicts: 1\n    a2 (the server's version is kept as "
                      "\"a-server (другая версия)\")\n", r.stdout)
        self.assertEqual(self.nicks(), ["a-server (другая версия)", "a2"])
        self.assertEqual(self.server_nicks(), ["a-server (другая версия)", "a2"])
        # A card deleted on the server alone changes the token: the next run finds it gone.
        self.sync()
        self.server.delete(self.uid_of("a-server (другая версия)"))
        r = self.sync()
        self.assertIn("book: 0 created, 0 changed, 1 deleted\n", r.stdout)
        self.assertEqual(self.nicks(), ["a2"])

    def test_a_card_past_what_one_answer_may_hold_is_fetched_by_itself(self):
        # More than the 10,000,000 bytes the XML reader takes in one text: the answer to
        # the fetch of the batch is refused, and its cards come one by one instead.
        self.write_book("<user><groupname>g</groupname><nick>a</nick></user>")
        self.server.put("big", "Big", "NOTE:" + "x" * 10_100_000 + "\r\n")
        self.server.put("small", "Small")
        r = self.sync(self.url)
        self.assertIn("book: 2 created, 0 changed, 0 deleted\n", r.stdout)
        self.assertEqual(self.nicks(), ["Big", "Small", "a"])
        self.assertEqual(self.server_nicks(), ["Big", "Small", "a"])

    def test_a_run_while_the_window_has_the_book_open_is_refused(self):
        self.write_book("<user><nick>a</nick></user>")
        before = self.read_book()
        # The window holds an flock on the book's file itself while it has the book open.
        with open(self.book, "rb") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            r = self.sync(self.url, code=1)
            self.assertEqual(r.stderr, f"phonebook-exchange sync: {self.book}: is open in the "
                                       "phone book's window; close the window and sync again\n")
            # As a timer runs it: skipped, and done.
            r = self.sync(self.url, "--skip-if-open")
        self.assertEqual((r.stdout, r.stderr),
                         (f"{self.book}: is open in the phone book's window; sync skipped\n", ""))
        self.assertEqual(self.read_book(), before)
        self.assertEqual(self.server.cards(), {})
        self.assertFalse(os.path.exists(os.path.join(self.root, ".book.xml.sync")))

    def test_logging_in(self):
        if SERVER != "radicale":
            self.skipTest("Xandikos has no log-in of its own")
        self.write_book("<user><nick>a</nick></user>")
        self.netrc(f"machine 127.0.0.1 login {USER} password wrong\n")
        r = self.sync(self.url, code=3)
        self.assertIn("did not accept the user name and password (401)", r.stderr)
        self.netrc(f"machine 127.0.0.1 login {USER} password {PASSWORD}\n", 0o644)
        r = self.sync(self.url, code=1)
        self.assertIn(".netrc: others may read it, so no password is taken from it", r.stderr)
        self.netrc(f"default login {USER} password {PASSWORD}\n")
        r = self.sync("http://phonebook.invalid/", code=3)
        self.assertIn("a password is sent only over https", r.stderr)
        r = self.sync(self.url, "--password", PASSWORD, code=2)
        self.assertIn("a password is never given on the command line", r.stderr)
        self.netrc(f"machine 127.0.0.1 login {USER} password {PASSWORD}\n")
        self.sync(self.url)

    def test_a_run_without_a_terminal_takes_the_password_only_from_netrc(self):
        if SERVER != "radicale":
            self.skipTest("Xandikos has no log-in of its own")
        self.write_book("<user><nick>a</nick></user>")
        self.sync(self.url)
        before = (self.read_book(), self.state())
        # As a timer runs it: no terminal to ask on (no controlling one either), and no
        # line for the server in ~/.netrc. The run fails at once, saying where to put it.
        os.remove(os.path.join(self.root, ".netrc"))
        r = self.sync("--skip-if-open", code=3)
        collection = self.url + self.server.collection.lstrip("/")
        self.assertEqual(
            r.stderr,
            f"phonebook-exchange sync: {collection}: the server asks for a password, and "
            "neither the keyring nor ~/.netrc has one for 127.0.0.1 (a run without a "
            "terminal, as from a timer, takes it only from those); put a line "
            f'"machine 127.0.0.1 login {USER} password PASSWORD" in ~/.netrc and '
            "chmod 600 ~/.netrc; nothing was changed\n")
        self.assertEqual((self.read_book(), self.state()), before)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
