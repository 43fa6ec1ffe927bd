"""phonebook-exchange sync taking its password from the desktop's keyring.

    keyring_test.py PHONEBOOK_EXCHANGE

Each test starts a session bus of its own (dbus-daemon, with the session's usual service
files, so that a keyring could be started through it) and, where a test wants one, a
throw-away GNOME Keyring on it, unlocked from its standard input, its keyring files in the
test's temporary folder. Nothing here sees the user's own bus or keyring: HOME, the XDG
folders and the bus address all lie in the test's folder. Radicale is the server, started
as sync_test.py starts it, with its one test password.
"""
import base64
import fcntl
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import unittest

import dbus

from dav_fixture import PASSWORD, USER, Proxy, Server, write_netrc  # noqa: E402

EXCHANGE = sys.argv[1]

SCHEMA = "org.phonebook.CardDAV"
KEYRING_PASSWORD = "keyring-unlock"


class Bus:
    """A session bus of the test's own, and a GNOME Keyring on it when started."""

    def __init__(self, root, env):
        self.env = dict(env, XDG_RUNTIME_DIR=os.path.join(root, "run"))
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        self.log = open(os.path.join(root, "dbus.log"), "w+")
        # Where a user's bus is found without DBUS_SESSION_BUS_ADDRESS.
        address = "unix:path=" + os.path.join(self.env["XDG_RUNTIME_DIR"], "bus")
        self.daemon = subprocess.Popen(
            ["/usr/bin/dbus-daemon", "--session", "--nofork", "--address=" + address,
             "--print-address=1"],
            env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.log,
            text=True)
        self.address = self.daemon.stdout.readline().strip()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.address
        self.conn = dbus.bus.BusConnection(self.address)
        self.keyring = None

    def start_keyring(self):
        self.keyring = subprocess.Popen(
            ["/usr/bin/gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
            env=self.env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=self.log)
        self.keyring.stdin.write(KEYRING_PASSWORD.encode())
        self.keyring.stdin.close()
        deadline = time.time() + 30
        while not self.secrets_owned():
            if time.time() > deadline or self.keyring.poll() is not None:
                raise RuntimeError("gnome-keyring-daemon did not start")
            time.sleep(0.1)

    def secrets_owned(self):
        return bool(self.conn.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
                    .NameHasOwner("org.freedesktop.secrets",
                                  dbus_interface="org.freedesktop.DBus"))

    def store(self, server, user, password):
        subprocess.run(["/usr/bin/secret-tool", "store", f"--label={user} at {server}",
                        "xdg:schema", SCHEMA, "server", server, "user", user],
                       env=self.env, input=password, text=True, check=True, timeout=30)

    def lookup(self, server, user):
        r = subprocess.run(["/usr/bin/secret-tool", "lookup", "xdg:schema", SCHEMA,
                            "server", server, "user", user],
                           env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                           text=True, timeout=30)
        return r.stdout if r.returncode == 0 else None

    def lock(self):
        service = dbus.Interface(
            self.conn.get_object("org.freedesktop.secrets", "/org/freedesktop/secrets"),
            "org.freedesktop.Secret.Service")
        locked, prompt = service.Lock(
            [dbus.ObjectPath("/org/freedesktop/secrets/collection/login")])
        assert locked and prompt == "/", (locked, prompt)

    def stop(self):
        self.conn.close()
        for p in (self.keyring, self.daemon):
            if p is not None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        self.daemon.stdout.close()
        self.log.close()

    def messages(self):
        self.log.flush()
        with open(self.log.name) as f:
            return f.read()


class Keyring(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="sync-keyring-")
        self.server = Server("radicale", self.root)
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.addCleanup(self.server.stop)
        self.bus = Bus(self.root, self.server.env)
        self.addCleanup(self.bus.stop)
        # What went to the server, seen between the command and the server.
        self.proxy = Proxy(self.server)
        self.addCleanup(self.proxy.stop)
        self.sent = []
        self.proxy.before = lambda method, headers: self.sent.append(
            headers.get("Authorization"))
        self.hostport = f"127.0.0.1:{self.proxy.port}"
        self.url = f"http://{self.hostport}{self.server.collection}"
        self.book = os.path.join(self.root, "book.xml")
        with open(self.book, "w", encoding="cp1251") as f:
            f.write('<?xml version="1.0" encoding="WINDOWS-1251"?>\n<parent>\n'
                    "  <user><groupname>g</groupname><nick>Аня</nick></user>\n</parent>\n")

    def env(self, bus=True):
        env = dict(self.bus.env)
        if not bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
        return env

    def netrc(self, text):
        write_netrc(self.root, text)

    def sync(self, *args, env=None):
        return subprocess.run([EXCHANGE, "sync", self.book, *args], env=env or self.env(),
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=120)

    def login_sent(self):
        self.assertTrue(self.sent, "no request reached the server")
        self.assertEqual(len(set(self.sent)), 1, self.sent)
        scheme, _, token = self.sent[0].partition(" ")
        self.assertEqual(scheme, "Basic")
        return base64.b64decode(token).decode()

    def test_logs_in_from_the_keyring_with_no_netrc_and_no_terminal(self):
        self.bus.start_keyring()
        self.bus.store(self.hostport, USER, PASSWORD)
        # No --user: the item names the user.
        r = self.sync(self.url)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(self.login_sent(), f"{USER}:{PASSWORD}")
        self.assertEqual(r.stdout.split("\n", 1)[1],
                         "  book: 0 created, 0 changed, 0 deleted\n"
                         "  server: 1 created, 0 changed, 0 deleted\n  conflicts: 0\n")
        self.assertEqual(len(self.server.cards()), 1)
        # The later run, from what was kept beside the book, finds the same item; the
        # password is in no file the command wrote.
        r = self.sync()
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        for name in os.listdir(self.root):
            path = os.path.join(self.root, name)
            if os.path.isfile(path) and not name.endswith(".log") and name != "users":
                with open(path, "rb") as f:
                    self.assertNotIn(PASSWORD.encode(), f.read(), name)

    def test_where_the_password_comes_from(self):
        # The keyring holds the server's password wherever it runs; ~/.netrc another one, so
        # that what was sent tells where it was taken from.
        self.netrc("machine 127.0.0.1 login alice password from-netrc\n"
                   "machine 127.0.0.1 login bob password bob-from-netrc\n")
        # Before the keyring starts: a bus on which it could be started.
        r = self.sync(self.url)
        self.assertEqual(r.returncode, 3, r.stdout + r.stderr)
        self.assertEqual(self.login_sent(), "alice:from-netrc")
        self.assertFalse(self.bus.secrets_owned())
        self.bus.start_keyring()
        ours = f"{USER}:{PASSWORD}"
        cases = [
            # name, the session bus as the command finds it, the item's server, arguments,
            # the login sent
            ("the keyring before .netrc", "address", None, [], ours),
            ("the item of the user asked for", "address", None, ["--user", USER], ours),
            ("the user's bus in XDG_RUNTIME_DIR", "runtime", None, [], ours),
            ("a bus disabled", "disabled", None, [], "alice:from-netrc"),
            ("no bus to be found", "none", None, [], "alice:from-netrc"),
            ("an item for the host on another port", "address", "127.0.0.1:1", [],
             "alice:from-netrc"),
            ("an item for the host alone", "address", "127.0.0.1", [], "alice:from-netrc"),
            ("an item for another user", "address", None, ["--user", "bob"],
             "bob:bob-from-netrc"),
        ]
        for name, bus, server, args, expected in cases:
            with self.subTest(name):
                for s in (self.hostport, "127.0.0.1:1", "127.0.0.1"):
                    subprocess.run(["/usr/bin/secret-tool", "clear", "xdg:schema", SCHEMA,
                                    "server", s], env=self.bus.env, timeout=30)
                self.bus.store(server or self.hostport, USER, PASSWORD)
                env = self.env()
                if bus == "disabled":
                    env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
                if bus in ("runtime", "none"):
                    del env["DBUS_SESSION_BUS_ADDRESS"]
                if bus == "none":
                    env["XDG_RUNTIME_DIR"] = self.root
                self.sent.clear()
                r = self.sync(self.url, *args, env=env)
                self.assertEqual(r.returncode, 0 if expected == ours else 3,
                                 r.stdout + r.stderr)
                self.assertEqual(self.login_sent(), expected)
        # A locked item is passed over, not unlocked: no prompt is asked for.
        self.bus.lock()
        self.sent.clear()
        r = self.sync(self.url)
        self.assertEqual(r.returncode, 3, r.stdout + r.stderr)
        self.assertEqual(self.login_sent(), "alice:from-netrc")
        self.assertNotIn("SystemPrompter", self.bus.messages())

    def test_a_keyring_that_does_not_answer_is_given_up(self):
        # Something owns the Secret Service's name and never answers a call.
        squatter = subprocess.Popen(
            ["/usr/bin/python3", "-c",
             "import dbus, sys, time\n"
             "bus = dbus.bus.BusConnection(sys.argv[1])\n"
             "bus.request_name('org.freedesktop.secrets')\n"
             "print('owned', flush=True)\n"
             "time.sleep(600)\n", self.bus.address],
            stdout=subprocess.PIPE, text=True)
        self.addCleanup(squatter.wait)
        self.addCleanup(squatter.kill)
        self.assertEqual(squatter.stdout.readline(), "owned\n")
        squatter.stdout.close()
        self.netrc(f"machine 127.0.0.1 login {USER} password {PASSWORD}\n")
        r = self.sync(self.url)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(self.login_sent(), f"{USER}:{PASSWORD}")

    def type_along(self, args, replies, env=None):
        """Runs the command on a terminal of its own and answers its questions in turn
        ((question, reply) pairs); returns its exit code and all it showed there."""
        master, slave = os.openpty()
        p = subprocess.Popen([EXCHANGE, "sync", self.book, *args], env=env or self.env(),
                             stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
                             preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        shown = b""
        pending = list(replies)
        deadline = time.time() + 120
        while time.time() < deadline:
            ready, _, _ = select.select([master], [], [], 0.5)
            if ready:
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # the command ended and closed the terminal
                    break
                if not chunk:
                    break
                shown += chunk
                while pending and pending[0][0].encode() in shown.split(b"\n")[-1]:
                    os.write(master, pending.pop(0)[1].encode() + b"\n")
                    shown += b"\n"
            elif p.poll() is not None:
                break
        os.close(master)
        code = p.wait(30)
        text = shown.decode(errors="replace")
        self.assertFalse(pending, text)
        return code, text

    def test_a_typed_password_is_saved_when_the_user_asks_and_the_server_took_it(self):
        self.bus.start_keyring()
        password_asked = f"Password for {USER} at 127.0.0.1: "
        save_asked = "Save the password in the keyring? [y/N] "
        user_asked = "User name for 127.0.0.1: "
        # A wrong password is not saved, though the user said yes.
        code, shown = self.type_along(
            [self.url], [(user_asked, USER), (password_asked, "wrong"), (save_asked, "y")])
        self.assertEqual(code, 3, shown)
        self.assertIsNone(self.bus.lookup(self.hostport, USER))
        # The answer's default is no.
        code, shown = self.type_along([self.url, "--user", USER],
                                      [(password_asked, PASSWORD), (save_asked, "")])
        self.assertEqual(code, 0, shown)
        self.assertIsNone(self.bus.lookup(self.hostport, USER))
        # Yes, and the server took it: saved, and the terminal never showed it.
        code, shown = self.type_along([], [(password_asked, PASSWORD), (save_asked, "y")])
        self.assertEqual(code, 0, shown)
        self.assertNotIn(PASSWORD, shown)
        self.assertEqual(self.bus.lookup(self.hostport, USER), PASSWORD)
        # Then a run with no terminal logs in from the keyring.
        self.sent.clear()
        r = self.sync()
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(self.login_sent(), f"{USER}:{PASSWORD}")
        # With no keyring to save it in, the question is not asked.
        code, shown = self.type_along([], [(password_asked, PASSWORD)], env=self.env(False))
        self.assertEqual(code, 0, shown)
        self.assertNotIn(save_asked, shown)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
