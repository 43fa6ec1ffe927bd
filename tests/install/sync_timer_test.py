"""The sync timer as a per-user install puts it in place, run as systemd would run it.

    sync_timer_test.py BUILD_DIR

The build is installed into a temporary prefix with a blank in its name. The service's
ExecStart line is read from the installed file, split into words and given a book's path
as its instance the way systemd does (the path escaped as `systemd-escape --path` escapes
it, %f its unescaped form), and run with no terminal, as the user's systemd runs it: while
the window holds the book's lock, the run says it skipped, succeeds and changes nothing.
There is no user systemd here; `systemd-analyze verify` checks the units where systemd is
installed.
"""
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = sys.argv[1]


def escape_path(path):
    """The instance name for `path`, as `systemd-escape --path` makes it."""
    path = "/".join(part for part in path.split("/") if part)
    if not path:
        return "-"
    out = []
    for i, byte in enumerate(path.encode()):
        c = chr(byte)
        if c == "/":
            out.append("-")
        elif (c.isascii() and c.isalnum() or c in ":_.") and not (i == 0 and c == "."):
            out.append(c)
        else:
            out.append("\\x%02x" % byte)
    return "".join(out)


def unescape(instance):
    """The instance name unescaped, as %I gives it."""
    out = bytearray()
    i = 0
    while i < len(instance):
        if instance.startswith("\\x", i):
            out.append(int(instance[i + 2:i + 4], 16))
            i += 4
        else:
            out += b"/" if instance[i] == "-" else instance[i].encode()
            i += 1
    return out.decode()


def exec_words(line, instance):
    """The words of an ExecStart= value, quotes and C escapes taken off each word, and the
    specifiers resolved in each (after the splitting, so that %f stays one word)."""
    words, word, quote, i, started = [], "", None, 0, False
    while i < len(line):
        c = line[i]
        if c == "\\" and i + 1 < len(line):
            word += line[i + 1]
            i += 2
            continue
        if quote:
            if c == quote:
                quote = None
            else:
                word += c
        elif c in "\"'":
            quote, started = c, True
        elif c.isspace():
            if word or started:
                words.append(word)
            word, started = "", False
        else:
            word += c
        i += 1
    if word or started:
        words.append(word)
    specifiers = {"f": "/" + unescape(instance), "i": instance, "%": "%"}
    resolved = []
    for w in words:
        out, j = "", 0
        while j < len(w):
            if w[j] == "%":
                out += specifiers[w[j + 1]]
                j += 2
            else:
                out += w[j]
                j += 1
        resolved.append(out.replace("$$", "$"))
    return resolved


class SyncTimer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="sync-timer-")
        cls.prefix = os.path.join(cls.tmp, "home dir", ".local")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix], check=True,
                       stdout=subprocess.DEVNULL)
        cls.units = os.path.join(cls.prefix, "share", "systemd", "user")
        cls.exchange = os.path.join(cls.prefix, "share", "phonebook", "phonebook-exchange")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def exec_start(self):
        with open(os.path.join(self.units, "phonebook-sync@.service"), encoding="utf-8") as f:
            lines = [l.strip() for l in f if l.startswith("ExecStart=")]
        self.assertEqual(len(lines), 1)
        return lines[0][len("ExecStart="):]

    def test_units_are_installed_for_the_user(self):
        self.assertEqual(sorted(os.listdir(self.units)),
                         ["phonebook-sync@.service", "phonebook-sync@.timer"])
        self.assertEqual(self.exec_start(),
                         f'"{self.exchange}" sync "%f" --skip-if-open')
        with open(os.path.join(self.units, "phonebook-sync@.timer"), encoding="utf-8") as f:
            timer = f.read()
        for line in ("OnCalendar=*:0/15", "Persistent=true", "WantedBy=timers.target"):
            self.assertIn(line + "\n", timer)

    def test_units_verify(self):
        analyze = shutil.which("systemd-analyze")
        if analyze is None:
            self.skipTest("systemd is not installed")
        instance = escape_path(os.path.join(self.tmp, "Мои книги", "base 2.xml"))
        escaper = shutil.which("systemd-escape")
        if escaper is not None:
            made = subprocess.run([escaper, "--path", os.path.join(self.tmp, "Мои книги", "base 2.xml")],
                                  capture_output=True, text=True, check=True).stdout.strip()
            self.assertEqual(instance, made)
        # Given by their path, the instances are loaded from the templates in that folder;
        # the service's program must be there and executable. Unknown keys are warned of.
        r = subprocess.run(
            [analyze, "verify", "--man=no",
             os.path.join(self.units, f"phonebook-sync@{instance}.service"),
             os.path.join(self.units, f"phonebook-sync@{instance}.timer")],
            capture_output=True, text=True, timeout=60,
            env=dict(os.environ, HOME=self.tmp, DBUS_SESSION_BUS_ADDRESS="disabled:"))
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, ""))

    def test_a_run_while_the_window_has_the_book_open_is_skipped(self):
        folder = os.path.join(self.tmp, "Мои книги")
        os.makedirs(folder, exist_ok=True)
        book = os.path.join(folder, "base 2.xml")
        with open(book, "w", encoding="cp1251") as f:
            f.write('<?xml version="1.0" encoding="WINDOWS-1251"?>\n'
                    "<parent><user><nick>Иван</nick></user></parent>\n")
        # Synced before, with an address book that no server answers for.
        state = os.path.join(folder, ".base 2.xml.sync")
        with open(state, "w") as f:
            f.write("phonebook-sync 1\ncollection\thttp://127.0.0.1:9/contacts/\nuser\talice\n")
        kept = {p: open(p, "rb").read() for p in (book, state)}
        argv = exec_words(self.exec_start(), escape_path(book))
        self.assertEqual(argv, [self.exchange, "sync", book, "--skip-if-open"])
        home = os.path.join(self.tmp, "home")
        os.makedirs(home, exist_ok=True)
        env = dict(os.environ, HOME=home, DBUS_SESSION_BUS_ADDRESS="disabled:")

        def run():
            # As the user's systemd starts it: no terminal, the output to the journal.
            return subprocess.run(argv, env=env, cwd=home, stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, timeout=60,
                                  start_new_session=True)

        # The window holds an flock on the book's file while it has the book open.
        with open(book, "rb") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            r = run()
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (0, f"{book}: is open in the phone book's window; sync skipped\n", ""))
        self.assertEqual({p: open(p, "rb").read() for p in kept}, kept)

        # With the window closed the same line syncs that book: it reaches for the address
        # book kept beside it.
        r = run()
        self.assertEqual(r.returncode, 3, r.stdout + r.stderr)
        self.assertIn("http://127.0.0.1:9/contacts/: ", r.stderr)
        self.assertEqual({p: open(p, "rb").read() for p in kept}, kept)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
