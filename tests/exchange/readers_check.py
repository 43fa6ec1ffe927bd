#!/usr/bin/python3
"""Reads the vCards phonebook-exchange writes with readers of their own.

Makes phone books here, independently of the program: random contacts with Cyrillic, the
characters that vCard escapes, line breaks, characters outside Windows-1251, long values;
and the records of the round trip's edge cases. Exports each as vCard 3.0 and 4.0 with the
program and checks that the reader accepts every file and reads every field back as the
book held it. The readers:

    vobject   python3-vobject
    icaljs    ical.js from the npm registry, a strict reader, run by node

    readers_check.py PHONEBOOK_EXCHANGE vobject
    readers_check.py PHONEBOOK_EXCHANGE icaljs NODE ICAL_JS_FOLDER
"""
import json
import os
import random
import subprocess
import sys
import tempfile
import urllib.parse

MALE, FEMALE, UNSTATED = "Мужской", "Женский", "Не указан"
PIECES = ["Иван", "Ёлка", "ул. Мира", "д. 5", "a,b", "x;y", "back\\slash", "co:lon",
          "\"quoted\"", "caret^", "€", "№", "😀", "中文", "ẞ", "Zoë", " ", "tab\tbed",
          "Длинное-предлинное-название-которое-не-помещается-в-одну-строку-файла"]


def text(rng, pieces=3, newlines=False):
    parts = [rng.choice(PIECES) for _ in range(rng.randint(0, pieces))]
    sep = "\n" if newlines else " "
    return sep.join(parts).strip(" ")


def record(nick="", group="", family="", name="", patronymic="", sex="", birthday="", icq="",
           address="", emails=(), phones=()):
    return {"group": group, "nick": nick, "family": family, "name": name,
            "patronymic": patronymic, "sex": sex, "birthday": birthday, "icq": icq,
            "address": address, "emails": list(emails), "phones": list(phones)}


def contact(rng, i):
    return record(
        group=text(rng, 2), nick="ник %d %s" % (i, text(rng, 1)),
        family=text(rng, 2), name=text(rng, 1), patronymic=text(rng, 1),
        sex=rng.choice([MALE, FEMALE, UNSTATED, "", "другое"]),
        birthday=rng.choice(["15.03.1980", "29.02.2000", "", "весной", "31.02.1999", "15.03"]),
        icq=rng.choice(["", "123456789", "12-34 56"]),
        address=text(rng, 4, newlines=True),
        emails=["u%d.%d@пример.рф" % (i, k) for k in range(rng.randint(0, 3))],
        phones=[("+7 (%03d) %07d" % (rng.randint(900, 999), rng.randint(0, 9999999)),
                 rng.choice(["", "work", "home", "cell", "fax", "voice", "мобильный", "a,b;c",
                             "Cell"]))
                for _ in range(rng.randint(0, 20))])


# The records of the round trip's edge-case book (tests/exchange/round_trip_test.cpp).
EDGE_CASES = [
    record(nick="только ник"),
    record(nick="группа как у веб-книги", group="myContacts"),
    record(family="Безников"),
    record(phones=[("+7 900 000-00-00", "")]),
    record(nick="адрес в строках", address="Россия\n\nг. Москва\nул. Тверская, д. 1; кв. 2\n"),
    record(nick="двадцать номеров",
           phones=[("+7 495 000-00-%d" % (10 + i), "work" if i % 2 else "дом %d" % i)
                   for i in range(20)]),
    record(nick="Кириллица Ёё", group="Семья и друзья", family="Щукина-Ёлкина", name="Юлия",
           patronymic="Эдуардовна", sex=FEMALE, birthday="07.11.1917", icq="123456789",
           emails=["юля@почта.рф", "julia@example.com"],
           phones=[("8 (812) 123-45-67", "домашний"), ("+79110000000", "cell")]),
    record(nick="вне 1251 😀 中文", family="Ŝmidt ẞ Ω", address="東京都\n😀",
           phones=[("+81 3 0000 0000", "офис 😀")]),
    record(nick="a,b;c\\d:e\"f^g", group="=3D, ;\\", family="x;y", name="a,b", patronymic="\\n",
           sex="ещё; иначе", birthday="весной, 1980", icq="12-34;56",
           address="\"кавычки\", ^caret^, \\backslash\\", emails=["a,b@example.com"],
           phones=[("1,2;3", "a,b;c\"d"), ("4", "Cell"), ("5", "voice")]),
    record(nick="  пробелы  ", name=" Имя ", address=" отступ\n  второй "),
    record(nick="длинная строка", address="x" * 300 + "ж" + "y" * 300, family="ф" * 200),
]


def xml_text(s):
    out = []
    for ch in s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;"):
        try:
            ch.encode("cp1251")
            out.append(ch)
        except UnicodeEncodeError:
            out.append("&#%d;" % ord(ch))
    return "".join(out)


def write_book(path, contacts):
    lines = ['<?xml version="1.0" encoding="WINDOWS-1251"?>', "<parent>"]
    for c in contacts:
        lines.append("<user>")
        for tag, key in [("groupname", "group"), ("nick", "nick"), ("family", "family"),
                         ("name", "name"), ("lastname", "patronymic"), ("sex", "sex"),
                         ("birthday", "birthday"), ("icq", "icq"), ("adress", "address")]:
            lines.append("<%s>%s</%s>" % (tag, xml_text(c[key]), tag))
        lines.append("<emails>" + "".join("<mail%d>%s</mail%d>" % (k, xml_text(m), k)
                                          for k, m in enumerate(c["emails"])) + "</emails>")
        lines.append("<phonenumbers>" + "".join(
            "<phone%d>%s</phone%d><disc%d>%s</disc%d>" % (k, xml_text(n), k, k, xml_text(d), k)
            for k, (n, d) in enumerate(c["phones"])) + "</phonenumbers>")
        lines.append("</user>")
    lines.append("</parent>")
    with open(path, "wb") as f:
        f.write("\n".join(lines).encode("cp1251"))


def caret_decoded(s):
    out, i = [], 0
    while i < len(s):
        if s[i] == "^" and i + 1 < len(s) and s[i + 1] in "n'^":
            out.append({"n": "\n", "'": '"', "^": "^"}[s[i + 1]])
            i += 2
        else:
            out.append(s[i])
            i += 1
    return "".join(out)


def text_unescaped(s):
    """A text value as written, read by the escapes of RFC 6350 and RFC 2426."""
    out, i = [], 0
    while i < len(s):
        if s[i] == "\\" and i + 1 < len(s):
            out.append("\n" if s[i + 1] in "nN" else s[i + 1])
            i += 2
        else:
            out.append(s[i])
            i += 1
    return "".join(out)


# What each reader gives of a card, in one shape: property name (lower case) -> list of
# (group, params with lower-case names, value); a value is a text, a list of texts (the
# parts of N and ADR), or for a birthday (text, "text" or "date").

def cards_by_vobject(files):
    import vobject
    out = []
    for path in files:
        with open(path, encoding="utf-8", newline="") as f:
            cards = []
            for card in vobject.readComponents(f.read()):
                view = {}
                for name, lines in card.contents.items():
                    for l in lines:
                        v = l.value
                        if name == "n":
                            v = [v.family, v.given, v.additional]
                        elif name == "adr":
                            v = [v.box, v.extended, v.street]
                        elif name == "categories":
                            v = ",".join(v)
                        elif name == "bday":
                            v = (v, "text" if l.params.get("VALUE") == ["text"] else "date")
                        params = {k.lower(): p for k, p in l.params.items()}
                        view.setdefault(name, []).append((l.group, params, v))
                cards.append(view)
            out.append(cards)
    return out


# Properties ical.js knows as text in vCard 3.0; it reads them by RFC 6350's rules, in
# which "\;" is no escape, although RFC 2426 wants a semicolon in every 3.0 text escaped:
# there the backslash ical.js keeps is taken off again.
ICALJS_3_TEXT = {"fn", "nickname", "categories", "label", "email", "tel"}


def cards_by_icaljs(files, node, folder):
    here = os.path.dirname(os.path.abspath(__file__))
    if not os.path.isfile(os.path.join(folder, "dist", "ical.js")):
        raise SystemExit("ical.js is not installed in %s: tests/exchange/install_readers.sh "
                         "BUILD_DIR installs it (scripts/test.sh runs it)" % folder)
    run = subprocess.run([node, os.path.join(here, "icaljs_read.mjs"), folder] + files,
                         capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit(run.stderr.strip() or "node failed with status %d" % run.returncode)
    out = []
    for cards in json.loads(run.stdout):
        views = []
        for jcard in cards:
            version = next(p[3] for p in jcard[1] if p[0] == "version")
            view = {}
            for name, params, vtype, *values in jcard[1]:
                v = values[0]
                if vtype == "unknown":
                    # A property ical.js does not know comes as written; it is text.
                    v = text_unescaped(v)
                elif version == "3.0" and name in ICALJS_3_TEXT:
                    v = v.replace("\\;", ";")
                if name == "n":
                    v = v[:3]
                elif name == "adr":
                    v = v[:3]
                elif name == "bday":
                    v = (v.replace("-", "") if version == "4.0" else v,
                         "text" if vtype == "text" else "date")
                params = dict(params)
                group = params.pop("group", None)
                for k, p in params.items():
                    params[k] = p if isinstance(p, list) else [p]
                view.setdefault(name, []).append((group, params, v))
            views.append(view)
        out.append(views)
    return out


# ical.js takes an escaped backslash before the separator of two parts ("a\\;b") for an
# escaped separator (helpers.js, unescapedIndexOf), RFC 6350 notwithstanding: a part of N or
# ADR that ends in a backslash is not compared when it reads them.
def misread_part(reader, parts):
    return reader == "icaljs" and any(p.endswith("\\") for p in parts)


def check_card(card, c, version, where, reader):
    problems = []

    def expect(what, got, want):
        if got != want:
            problems.append("%s: %s is %r, expected %r" % (where, what, got, want))

    def values(name):
        return [v for _, _, v in card.get(name, [])]

    def one(name):
        v = values(name)
        return v[0] if len(v) == 1 else (None if not v else v)

    if not misread_part(reader, [c["family"], c["name"], c["patronymic"]]):
        expect("N", one("n"), [c["family"], c["name"], c["patronymic"]])
    expect("NICKNAME", one("nickname"), c["nick"])
    expect("CATEGORIES", one("categories"), c["group"] or None)

    codes = {MALE: "M", FEMALE: "F", UNSTATED: "U"}
    words = {MALE: "Male", FEMALE: "Female", UNSTATED: "Unknown"}
    if version == "4":
        gender = one("gender")
        if isinstance(gender, list):  # a reader that gives the parts
            gender = gender[0] if len(gender) == 1 or not gender[1] else ";".join(gender)
        expect("GENDER", gender, None if not c["sex"] else codes.get(c["sex"], ";" + c["sex"]))
    else:
        expect("X-GENDER", one("x-gender"), None if not c["sex"] else words.get(c["sex"], c["sex"]))

    d = c["birthday"]
    iso = None
    if len(d) == 10 and d[2] == "." and d[5] == "." and d not in ("31.02.1999",):
        iso = "%s-%s-%s" % (d[6:], d[3:5], d[:2])
    if iso:
        expect("BDAY", one("bday"), (iso if version == "3" else iso.replace("-", ""), "date"))
    elif version == "4":
        expect("BDAY", one("bday"), (d, "text") if d else None)
    else:
        # vCard 3.0 has no birthday of text: such a birthday is the program's own property.
        expect("BDAY", one("bday"), None)
        expect("X-PHONEBOOK-BIRTHDAY", one("x-phonebook-birthday"), d or None)

    if version == "4":
        impp = one("impp")
        if impp is not None:
            # A URI: nothing in it but what RFC 3986 allows unescaped.
            allowed = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~:%")
            expect("IMPP characters", set(impp) - allowed, set())
            impp = urllib.parse.unquote(impp)
        expect("IMPP", impp, "icq:" + c["icq"] if c["icq"] else None)
    else:
        expect("X-ICQ", one("x-icq"), c["icq"] or None)

    adr = card.get("adr", [])
    if c["address"]:
        if not misread_part(reader, [c["address"]]):
            expect("ADR street", adr[0][2][2] if adr else None, c["address"])
        if version == "4":
            label = adr[0][1].get("label") if adr else None
            # A backslash has no escape in a parameter: such an address is in ADR alone.
            want = None if "\\" in c["address"] else [c["address"]]
            expect("ADR LABEL", [caret_decoded(l) for l in label] if label else None, want)
        else:
            expect("LABEL", one("label"), c["address"])
    else:
        expect("ADR", adr, [])

    expect("EMAIL", values("email"), c["emails"])

    labels = {g: v for g, _, v in card.get("x-ablabel", [])}
    phones = []
    for group, params, number in card.get("tel", []):
        types = params.get("type", [])
        desc = labels.get(group) if group else (types[0].lower() if types else "")
        phones.append((number, desc))
    expect("TEL", phones, [tuple(p) for p in c["phones"]])
    return problems


def main():
    exe, reader = sys.argv[1], sys.argv[2]
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        books = []
        for seed in range(1, 6):
            rng = random.Random(seed)
            books.append(("seed %d" % seed, [contact(rng, i) for i in range(60)]))
        books.append(("the edge cases", EDGE_CASES))
        files, expected = [], []
        for k, (name, contacts) in enumerate(books):
            book = os.path.join(tmp, "book%d.xml" % k)
            write_book(book, contacts)
            for version in ("3", "4"):
                out = os.path.join(tmp, "out%d-%s.vcf" % (k, version))
                subprocess.run([exe, "export", book, out, "--vcard", version], check=True,
                               stdout=subprocess.DEVNULL)
                files.append(out)
                expected.append(("%s vCard %s" % (name, version), version, contacts))
        if reader == "vobject":
            read = cards_by_vobject(files)
        else:
            read = cards_by_icaljs(files, sys.argv[3], sys.argv[4])
        for cards, (where, version, contacts) in zip(read, expected):
            if len(cards) != len(contacts):
                problems.append("%s: %d cards for %d records" % (where, len(cards), len(contacts)))
                continue
            for i, (card, c) in enumerate(zip(cards, contacts)):
                problems += check_card(card, c, version, "%s card %d" % (where, i + 1), reader)
    for p in problems[:40]:
        print(p)
    if problems:
        print("%d differences" % len(problems))
        return 1
    print("%s read every field of %d books in vCard 3.0 and 4.0" % (reader, len(books)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
