"""phonebook-exchange sync with a phone on the other side of the server.

    phone_side_test.py PHONEBOOK_EXCHANGE radicale|xandikos [TEST ...]

The phone is played by vdirsyncer, a CardDAV client no one here wrote, syncing a folder of
.vcf files with the same collection; the test changes those files between runs as a phone
changes its address book. A change made on the phone reaches the book by vdirsyncer's sync
and then the book's, and comes back the other way by the book's sync and then vdirsyncer's.
The phone's cards are compared by their fields, not by their bytes.
"""
import os
import re
import subprocess
import xml.etree.ElementTree as ET

from dav_fixture import PASSWORD, USER, BookCase, Proxy, main


def unfolded(card):
    return re.sub(r"\r?\n[ \t]", "", card).replace("\r\n", "\n").split("\n")


def card_fields(card):
    """The card as a phone shows it: each property by name, its values sorted; a number
    with its types and its label (an itemN.X-ABLabel of its group), an e-mail address with
    its types. The card's version and the writer's name are left out."""
    lines = [l for l in unfolded(card) if l]
    labels = {}
    for line in lines:
        m = re.match(r"([^.;:]+)\.X-ABLABEL[;:][^:]*?:?(.*)$", line, re.I)
        if m:
            labels[m.group(1).lower()] = line.split(":", 1)[1]
    out = {}
    for line in lines:
        head, value = line.split(":", 1)
        name, *params = head.split(";")
        group, _, name = name.rpartition(".")
        name = name.upper()
        if name in ("BEGIN", "END", "VERSION", "PRODID", "REV", "X-ABLABEL"):
            continue
        types = ",".join(sorted(t.lower() for p in params if p.upper().startswith("TYPE=")
                                for t in p[5:].split(",")))
        if name == "TEL":
            value = (value, types, labels.get(group.lower(), ""))
        elif name == "EMAIL":
            value = (value, types)
        out.setdefault(name, []).append(value)
    return {k: sorted(v) for k, v in out.items()}


def record_fields(record):
    """A book's record as the window shows it: each field's text, and the lists of
    e-mail addresses and of numbers with their descriptions."""
    e = ET.fromstring(record)
    out = {c.tag: (c.text or "") for c in e if c.tag not in ("emails", "phonenumbers")}
    out["emails"] = [m.text or "" for m in e.find("emails") or []]
    phones = list(e.find("phonenumbers") or [])
    out["phones"] = [(p.text or "", d.text or "") for p, d in zip(phones[::2], phones[1::2])]
    return out


class PhoneFolder:
    """A phone's address book as vdirsyncer keeps it: one .vcf file a card, synced with
    the server's collection by `sync`."""

    def __init__(self, case):
        self.case = case
        self.env = case.server.env
        self.path = os.path.join(case.root, "phone")
        os.mkdir(self.path)
        self.config = os.path.join(case.root, "vdirsyncer.conf")
        login = (f'username = "{USER}"\npassword = "{PASSWORD}"\n'
                 if case.server_kind == "radicale" else "")
        with open(self.config, "w") as f:
            f.write(f'[general]\nstatus_path = "{case.root}/vdirsyncer-status/"\n\n'
                    '[pair phone_book]\na = "phone"\nb = "server"\ncollections = null\n\n'
                    f'[storage phone]\ntype = "filesystem"\npath = "{self.path}/"\n'
                    'fileext = ".vcf"\n\n'
                    '[storage server]\ntype = "carddav"\n'
                    f'url = "http://127.0.0.1:{case.server.port}{case.server.collection}"\n'
                    + login)
        self.run("discover")

    def run(self, command):
        r = subprocess.run(["vdirsyncer", "-c", self.config, command], env=self.env,
                           stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           timeout=600)
        self.case.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return r.stdout + r.stderr

    def sync(self):
        """vdirsyncer's sync; returns what it copied and deleted, one line each."""
        out = self.run("sync")
        return [l for l in out.splitlines() if l.startswith(("Copying", "Deleting"))]

    def files(self):
        out = {}
        for name in os.listdir(self.path):
            with open(os.path.join(self.path, name), encoding="utf-8", newline="") as f:
                out[name] = f.read()
        return out

    def cards(self):
        """{UID: card text}; a UID held by two files fails the test."""
        out = {}
        for name, text in self.files().items():
            uid = re.search(r"^UID:(.*?)\r?$", text, re.M).group(1)
            self.case.assertNotIn(uid, out, "two cards on the phone hold the UID " + uid)
            out[uid] = text
        return out

    def nicks(self):
        """The nick the book reads from each card: its NICKNAME, else its FN."""
        return sorted((card_fields(c).get("NICKNAME") or card_fields(c)["FN"])[0]
                      for c in self.cards().values())

    def file_of(self, uid):
        for name, text in self.files().items():
            if re.search(r"^UID:%s\r?$" % re.escape(uid), text, re.M):
                return os.path.join(self.path, name)
        self.case.fail("no card on the phone holds the UID " + uid)

    def write(self, name, card):
        with open(os.path.join(self.path, name), "w", encoding="utf-8", newline="") as f:
            f.write(card)

    def edit(self, uid, old, new):
        path = self.file_of(uid)
        with open(path, encoding="utf-8", newline="") as f:
            text = f.read()
        self.case.assertIn(old, text)
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(text.replace(old, new))

    def delete(self, uid):
        os.remove(self.file_of(uid))


def phone_card(uid, nick, extra=""):
    return (f"BEGIN:VCARD\r\nVERSION:3.0\r\nUID:{uid}\r\nFN:{nick}\r\nN:{nick};;;;\r\n"
            f"NICKNAME:{nick}\r\n{extra}END:VCARD\r\n")


NOTHING = ("  book: 0 created, 0 changed, 0 deleted\n"
           "  server: 0 created, 0 changed, 0 deleted\n  conflicts: 0\n")


class PhoneSide(BookCase):
    maxDiff = None

    def setUp(self):
        super().setUp()
        self.phone = PhoneFolder(self)

    def book_nicks_equal_phone_nicks(self, expected):
        self.assertEqual(self.nicks(), expected)
        self.assertEqual(self.phone.nicks(), expected)
        # One record and one card a contact, under the same UID on both sides.
        uids = [re.search(r"<uid>(.*?)</uid>", r).group(1) for r in self.records()]
        self.assertEqual(sorted(uids), sorted(self.phone.cards()))

    def assert_a_round_changes_nothing(self):
        book, files = self.read_book(), self.phone.files()
        self.assertEqual(self.phone.sync(), [])
        self.assertEqual(self.summary(self.sync()), NOTHING)
        self.assertEqual(self.phone.sync(), [])
        self.assertEqual(self.read_book(), book)
        self.assertEqual(self.phone.files(), files)

    def write_book_record(self, record):
        self.edit_book("</parent>", "  " + record + "\n</parent>")

    def delete_from_book(self, nick):
        text = self.read_book()
        new = re.sub(r"[ \t]*<user>(?:(?!</user>).)*<nick>%s</nick>.*?</user>\n?" % re.escape(nick),
                     "", text, flags=re.S)
        self.assertNotEqual(new, text)
        with open(self.book, "w", encoding="cp1251") as f:
            f.write(new)

    def test_a_book_and_a_phone_changed_apart_come_into_step(self):
        self.write_book("<user><groupname>Друзья</groupname><nick>Аня</nick><family>Иванова"
                        "</family></user>",
                        "<user><groupname>Работа</groupname><nick>Боря</nick></user>")
        self.phone.write("vera.vcf", phone_card("vera-1", "Вера", "TEL;TYPE=CELL:+7 900\r\n"))
        # A phone card with no nick, and a UID such as phones make, which no file name
        # or address is made of as it stands.
        self.phone.write("gleb.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:Глеб/1@телефон\r\n"
                                     "FN:Глеб Орлов\r\nN:Орлов;Глеб;;;\r\nEND:VCARD\r\n")
        self.assertEqual(len(self.phone.sync()), 2)
        r = self.sync(self.url)
        self.assertEqual(self.summary(r),
                         "  book: 2 created, 0 changed, 0 deleted\n"
                         "  server: 2 created, 0 changed, 0 deleted\n  conflicts: 0\n")
        self.assertEqual(len(self.phone.sync()), 2)
        self.book_nicks_equal_phone_nicks(["Аня", "Боря", "Вера", "Глеб Орлов"])
        self.assertEqual(self.uid_of("Глеб Орлов"), "Глеб/1@телефон")
        self.assert_a_round_changes_nothing()
        # Each side changes a contact the other made, and makes one more.
        self.edit_book("<nick>Вера</nick>", "<nick>Вера П.</nick>")
        self.phone.edit(self.uid_of("Аня"), "NICKNAME:Аня", "NICKNAME:Анна")
        self.phone.write("dima.vcf", phone_card("dima-1", "Дима"))
        self.write_book_record("<user><groupname/><nick>Женя</nick></user>")
        self.assertEqual(len(self.phone.sync()), 2)
        self.assertEqual(self.summary(self.sync()),
                         "  book: 1 created, 1 changed, 0 deleted\n"
                         "  server: 1 created, 1 changed, 0 deleted\n  conflicts: 0\n")
        self.assertEqual(len(self.phone.sync()), 2)
        self.book_nicks_equal_phone_nicks(["Анна", "Боря", "Вера П.", "Глеб Орлов", "Дима",
                                           "Женя"])
        self.assertIn("TEL;TYPE=CELL:+7 900", self.phone.cards()["vera-1"])
        self.assert_a_round_changes_nothing()

    def test_every_rule_seen_from_the_phone(self):
        names = ["keep", "bookEdit", "phoneEdit", "bookDel", "phoneDel", "bookDelPhoneEdit",
                 "phoneDelBookEdit", "both", "bothSame", "bothDel", "phoneNoteBookEdit"]
        self.write_book(*[f"<user><groupname>g</groupname><nick>{n}</nick></user>"
                          for n in names])
        self.sync(self.url)
        self.assertEqual(len(self.phone.sync()), len(names))
        uid = {n: self.uid_of(n) for n in names}
        # The book's side, as the window would leave it.
        self.edit_book("<nick>bookEdit</nick>", "<nick>bookEdit2</nick>")
        self.delete_from_book("bookDel")
        self.delete_from_book("bookDelPhoneEdit")
        self.delete_from_book("bothDel")
        self.edit_book("<nick>phoneDelBookEdit</nick>", "<nick>phoneDelBookEdit2</nick>")
        self.edit_book("<nick>both</nick>", "<nick>both-book</nick>")
        self.edit_book("<nick>bothSame</nick>", "<nick>bothSame2</nick>")
        self.edit_book("<nick>phoneNoteBookEdit</nick>", "<nick>phoneNoteBookEdit2</nick>")
        self.write_book_record("<user><groupname>g</groupname><nick>bookNew</nick></user>")
        # The phone's side.
        self.phone.edit(uid["phoneEdit"], "NICKNAME:phoneEdit", "NICKNAME:phoneEdit2")
        self.phone.delete(uid["phoneDel"])
        self.phone.delete(uid["phoneDelBookEdit"])
        self.phone.delete(uid["bothDel"])
        self.phone.edit(uid["bookDelPhoneEdit"], "NICKNAME:bookDelPhoneEdit",
                        "NICKNAME:bookDelPhoneEdit2")
        self.phone.edit(uid["both"], "NICKNAME:both", "NICKNAME:both-phone")
        self.phone.edit(uid["bothSame"], "NICKNAME:bothSame", "NICKNAME:bothSame2")
        # What the book has no field for changes beside a change in the book: no conflict.
        self.phone.edit(uid["phoneNoteBookEdit"], "END:VCARD", "NOTE:позвонить\r\nEND:VCARD")
        self.phone.write("phone-new.vcf", phone_card("phone-new", "phoneNew",
                                                     "CATEGORIES:g\r\n"))
        self.assertEqual(len(self.phone.sync()), 9)
        r = self.sync()
        self.assertEqual(self.summary(r),
                         "  book: 3 created, 1 changed, 1 deleted\n"
                         "  server: 3 created, 3 changed, 1 deleted\n  conflicts: 1\n"
                         "    both-book (the server's version is kept as "
                         "\"both-phone (другая версия)\")\n")
        # bookEdit2, bookNew, phoneDelBookEdit2, both-book, the phone's version of "both"
        # and phoneNoteBookEdit2 reach the phone; bookDel leaves it.
        self.assertEqual(len(self.phone.sync()), 7)
        self.book_nicks_equal_phone_nicks(
            ["bookDelPhoneEdit2", "bookEdit2", "bookNew", "both-book",
             "both-phone (другая версия)", "bothSame2", "keep", "phoneDelBookEdit2",
             "phoneEdit2", "phoneNew", "phoneNoteBookEdit2"])
        self.assertIn("NOTE:позвонить", self.phone.cards()[uid["phoneNoteBookEdit"]])
        # The contacts kept through a deletion on the other side keep their UIDs; the
        # book's version of the conflict keeps the card's, the phone's is a card of its own.
        for n in ["bookDelPhoneEdit", "phoneDelBookEdit", "both"]:
            self.assertEqual(self.uid_of(n + ("-book" if n == "both" else "2")), uid[n], n)
        self.assertNotIn(self.uid_of("both-phone (другая версия)"), uid.values())
        self.assertNotIn(uid["bothDel"], self.state())  # gone on both sides: forgotten
        self.assert_a_round_changes_nothing()

    def test_cyrillic_names_and_many_numbers_survive_the_round_trip(self):
        record = ("<user><groupname>Семья</groupname><nick>Тётя Шура</nick>"
                  "<family>Щукина-Эйхвальд</family><name>Александра</name>"
                  "<lastname>Ёсиповна</lastname><sex>Женский</sex><birthday>29.02.1952"
                  "</birthday><icq>123456</icq><adress>г. Казань\nул. Баумана, д. 1; кв. 2, "
                  "подъезд \"А\"</adress><emails><mail0>шура@пример.рф</mail0>"
                  "<mail1>shura@example.org</mail1></emails><phonenumbers>"
                  "<phone0>+7 (843) 123-45-67</phone0><disc0/><phone1>+7 917 000-00-01</phone1>"
                  "<disc1>мобильный</disc1><phone2>8 800 555 35 35</phone2><disc2>work</disc2>"
                  "</phonenumbers></user>")
        self.write_book(record)
        self.sync(self.url)
        self.phone.sync()
        uid = self.uid_of("Тётя Шура")
        on_phone = card_fields(self.phone.cards()[uid])
        self.assertEqual(on_phone["N"], ["Щукина-Эйхвальд;Александра;Ёсиповна;;"])
        self.assertEqual(on_phone["NICKNAME"], ["Тётя Шура"])
        self.assertEqual(on_phone["CATEGORIES"], ["Семья"])
        self.assertEqual(on_phone["TEL"], [("+7 (843) 123-45-67", "", ""),
                                           ("+7 917 000-00-01", "", "мобильный"),
                                           ("8 800 555 35 35", "work", "")])
        self.assertEqual(on_phone["EMAIL"], [("shura@example.org", "internet"),
                                             ("шура@пример.рф", "internet")])
        # The phone changes one number: the book takes that, and every other field stays.
        before = record_fields(self.records()[0])
        self.phone.edit(uid, "8 800 555 35 35", "8 800 555 35 36")
        self.phone.sync()
        self.sync()
        after = record_fields(self.records()[0])
        before["phones"][2] = ("8 800 555 35 36", "work")
        self.assertEqual(after, before)

        # A card made on the phone, with what the book has no field for (a note, a web
        # address, the types of its addresses, a second type of a number): the book reads
        # its fields, and when the book changes it, the phone gets back the same card but
        # for that change.
        card = ("BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Телефон//RU\r\nUID:phone-made-1\r\n"
                "FN:Пётр Чайковский\r\nN:Чайковский;Пётр;Ильич;;\r\nNICKNAME:Петя\r\n"
                "TEL;TYPE=CELL,VOICE:+7 900 111-22-33\r\nTEL;TYPE=HOME:+7 495 111-22-33\r\n"
                "item1.TEL:+7 495 444-55-66\r\nitem1.X-ABLabel:дача\r\n"
                "EMAIL;TYPE=HOME:petr@example.org\r\nEMAIL;TYPE=WORK;TYPE=PREF:чайка@почта.рф\r\n"
                "NOTE:Композитор\\, пишет музыку\r\nURL:https://example.org/petr\r\n"
                "END:VCARD\r\n")
        self.phone.write("petr.vcf", card)
        self.phone.sync()
        self.sync()
        petr = record_fields(self.records()[1])
        self.assertEqual((petr["nick"], petr["family"], petr["name"], petr["lastname"]),
                         ("Петя", "Чайковский", "Пётр", "Ильич"))
        self.assertEqual(petr["emails"], ["petr@example.org", "чайка@почта.рф"])
        self.assertEqual(petr["phones"], [("+7 900 111-22-33", "cell"),
                                          ("+7 495 111-22-33", "home"),
                                          ("+7 495 444-55-66", "дача")])
        self.edit_book("<groupname/>", "<groupname>Музыка</groupname>")
        self.sync()
        self.assertEqual(len(self.phone.sync()), 1)
        expected = card_fields(card)
        expected["CATEGORIES"] = ["Музыка"]
        self.assertEqual(card_fields(self.phone.cards()["phone-made-1"]), expected)
        # A change of a name in the book makes the display name anew.
        self.edit_book("<family>Чайковский</family>", "<family>Чайковский-Глинка</family>")
        self.sync()
        self.phone.sync()
        got = card_fields(self.phone.cards()["phone-made-1"])
        self.assertEqual((got["FN"], got["N"], got["NOTE"]),
                         (["Чайковский-Глинка Пётр Ильич"], ["Чайковский-Глинка;Пётр;Ильич;;"],
                          expected["NOTE"]))
        # Changed on both sides, the contact is kept twice, under one name: the phone shows
        # a contact by its display name, and the copy's says that it is the other version.
        self.edit_book("<nick>Петя</nick>", "<nick>Петя из книги</nick>")
        self.phone.edit("phone-made-1", "NICKNAME:Петя", "NICKNAME:Петя с телефона")
        self.phone.sync()
        self.assertIn("conflicts: 1\n", self.sync().stdout)
        self.phone.sync()
        shown = sorted(card_fields(c)["FN"][0] for c in self.phone.cards().values()
                       if "Чайковский" in c)
        self.assertEqual(shown, ["Чайковский-Глинка Пётр Ильич",
                                 "Чайковский-Глинка Пётр Ильич (другая версия)"])


class ManyContacts(BookCase):
    """A first sync of a big book to an empty collection, on to the phone and back."""

    COUNT = 2000

    def test_a_big_book_reaches_the_phone_and_comes_back(self):
        first = ["Алексей", "Мария", "Пётр", "Ольга", "Юрий", "Фёкла", "Эдуард", "Щеглов"]
        family = ["Иванов", "Смирнова", "Кузнецов", "Ёлкина", "Чехов", "Шишкина"]
        records = []
        for i in range(self.COUNT):
            records.append(
                f"<user><groupname>Группа {i % 7}</groupname><nick>{first[i % 8]} {i}</nick>"
                f"<family>{family[i % 6]}</family><name>{first[i % 8]}</name><lastname/>"
                f"<sex/><birthday/><icq/><adress>г. Тверь\nд. {i}</adress><emails>"
                f"<mail0>u{i}@пример.рф</mail0><mail1>u{i}@example.org</mail1></emails>"
                f"<phonenumbers><phone0>+7 900 {i:07d}</phone0><disc0>мобильный</disc0>"
                f"<phone1>+7 495 {i:07d}</phone1><disc1/></phonenumbers></user>")
        self.write_book(*records)
        proxy = Proxy(self.server)
        self.addCleanup(proxy.stop)
        r = self.sync(f"http://127.0.0.1:{proxy.port}{self.server.collection}")
        self.assertEqual(self.summary(r),
                         f"  book: 0 created, 0 changed, 0 deleted\n"
                         f"  server: {self.COUNT} created, 0 changed, 0 deleted\n"
                         f"  conflicts: 0\n")
        self.assertEqual(proxy.requests.count("PUT"), self.COUNT)
        phone = PhoneFolder(self)
        self.assertEqual(len(phone.sync()), self.COUNT)
        uids = {re.search(r"<uid>(.*?)</uid>", r).group(1): r for r in self.records()}
        cards = phone.cards()
        self.assertEqual(sorted(cards), sorted(uids))
        for uid, card in cards.items():
            i = int(re.search(r"<nick>\S+ (\d+)</nick>", uids[uid]).group(1))
            got = card_fields(card)
            self.assertEqual((got["NICKNAME"], [e[0] for e in got["EMAIL"]],
                              [t[0] for t in got["TEL"]]),
                             ([f"{first[i % 8]} {i}"], [f"u{i}@example.org", f"u{i}@пример.рф"],
                              [f"+7 495 {i:07d}", f"+7 900 {i:07d}"]), uid)
        # Back from the phone: a hundred edited, a hundred deleted, a hundred new.
        ordered = sorted(cards)
        for uid in ordered[:100]:
            phone.edit(uid, "NICKNAME:", "NICKNAME:т. ")
        for uid in ordered[100:200]:
            phone.delete(uid)
        for i in range(100):
            phone.write(f"new-{i}.vcf", phone_card(f"new-{i}", f"Новый {i}"))
        self.assertEqual(len(phone.sync()), 300)
        r = self.sync()
        self.assertEqual(self.summary(r),
                         "  book: 100 created, 100 changed, 100 deleted\n"
                         "  server: 0 created, 0 changed, 0 deleted\n  conflicts: 0\n")
        self.assertEqual(len(self.records()), self.COUNT)
        self.assertEqual(sum(n.startswith("т. ") for n in self.nicks()), 100)
        # That run wrote nothing to the server, so the collection's token it kept still
        # stands: a run with nothing changed is one request.
        proxy.requests.clear()
        self.assertEqual(self.summary(self.sync()), NOTHING)
        self.assertEqual(proxy.requests, ["PROPFIND"])
        self.assertEqual(phone.sync(), [])


if __name__ == "__main__":
    main()
