"""What the sync tests share: a real CardDAV server on 127.0.0.1, a proxy that logs the
requests passed to it, and a test case that holds a book beside the server.

A test script runs as  SCRIPT PHONEBOOK_EXCHANGE radicale|xandikos [TEST ...]  and ends in
`main()`; the tests named (a class, or class.method) run, or else all of them.
The server runs with a temporary store; Radicale asks for a test password (an htpasswd
file), Xandikos has no log-in of its own. HOME and the XDG folders lie in the test's
temporary folder (`Server.env`, for every process a test starts), and no process gets a
session bus. The server's side is changed through plain HTTP requests, as another client
would change it.
"""
import base64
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

USER, PASSWORD = "alice", "test-password"


def write_netrc(home, text, mode=0o600):
    """Writes `home`/.netrc holding `text`, with the permissions `mode`."""
    path = os.path.join(home, ".netrc")
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    """A server of `kind` on a port of its own, its log in ROOT/KIND.log; Radicale logs
    each request there at log_level "info"."""

    def __init__(self, kind, root, log_level="warning"):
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
                   "--auth-htpasswd-encryption", "plain", "--logging-level", log_level]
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
        # Xandikos answers for the collection too, with an empty <address-data/>.
        cards = rb"<(?:\w+:)?address-data\b[^>]*(?<!/)>(.*?)</(?:\w+:)?address-data>"
        for data in re.findall(cards, body, re.S):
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


class BookCase(unittest.TestCase):
    """A book in a temporary folder beside a server of its own, and phonebook-exchange sync
    run on it; `main` sets the command and the kind of server from the script's arguments."""

    exchange = None
    server_kind = None

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="sync-")
        self.server = Server(self.server_kind, self.root)
        self.book = os.path.join(self.root, "book.xml")
        self.url = f"http://127.0.0.1:{self.server.port}/"
        if self.server_kind == "radicale":
            self.netrc(f"machine 127.0.0.1 login {USER} password {PASSWORD}\n")

    def tearDown(self):
        self.server.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def netrc(self, text, mode=0o600):
        write_netrc(self.root, text, mode)

    def sync(self, *args, code=0):
        r = subprocess.run([self.exchange, "sync", self.book, *args], env=self.server.env,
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


def main():
    BookCase.exchange, BookCase.server_kind = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
