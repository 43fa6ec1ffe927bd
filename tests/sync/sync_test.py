"""phonebook-exchange sync against a real CardDAV server on 127.0.0.1.

    sync_test.py PHONEBOOK_EXCHANGE radicale|xandikos

The server and the book's folder are dav_fixture's; the server's side is changed through
plain HTTP requests, as another client would change it.
"""
import fcntl
import os
import re

from dav_fixture import PASSWORD, USER, BookCase, Proxy, main


class Sync(BookCase):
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

    def test_a_run_without_a_terminal_takes_the_password_only_from_netrc(self):
        if self.server_kind != "radicale":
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

    def test_logging_in(self):
        if self.server_kind != "radicale":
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
        self.sync(self.url)


if __name__ == "__main__":
    main()
