#!/usr/bin/python3
"""Reads the vCards phonebook-exchange writes with python3-vobject, a reader of its own.

Makes phone books here, independently of the program (random contacts with Cyrillic, the
characters that vCard escapes, line breaks, characters outside Windows-1251, long values),
exports each as vCard 3.0 and 4.0 with the program, and checks that vobject reads every
field back as the book held it.

    vobject_check.py PHONEBOOK_EXCHANGE
"""
import os
import random
import subprocess
import sys
import tempfile

import vobject

MALE, FEMALE, UNSTATED = "Мужской", "Женский", "Не указан"
PIECES = ["Иван", "Ёлка", "ул. Мира", "д. 5", "a,b", "x;y", "back\\slash", "co:lon",
          "\"quoted\"", "caret^", "€", "№", "😀", "中文", "ẞ", "Zoë", " ", "tab\tbed",
          "Длинное-предлинное-название-которое-не-помещается-в-одну-строку-файла"]


def text(rng, pieces=3, newlines=False):
    parts = [rng.choice(PIECES) for _ in range(rng.randint(0, pieces))]
    sep = "\n" if newlines else " "
    return sep.join(parts).strip(" ")


def contact(rng, i):
    return {
        "group": text(rng, 2),
        "nick": "ник %d %s" % (i, text(rng, 1)),
        "family": text(rng, 2), "name": text(rng, 1), "patronymic": text(rng, 1),
        "sex": rng.choice([MALE, FEMALE, UNSTATED, "", "другое"]),
        "birthday": rng.choice(["15.03.1980", "29.02.2000", "", "весной", "31.02.1999"]),
        "icq": rng.choice(["", "123456789", "12-34 56"]),
        "address": text(rng, 4, newlines=True),
        "emails": ["u%d.%d@пример.рф" % (i, k) for k in range(rng.randint(0, 3))],
        "phones": [("+7 (%03d) %07d" % (rng.randint(900, 999), rng.randint(0, 9999999)),
                    rng.choice(["", "work", "home", "cell", "fax", "voice", "мобильный",
                                "a,b;c", "Cell"]))
                   for _ in range(rng.randint(0, 20))],
    }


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


def values(card, name):
    return card.contents.get(name, [])


def check_card(card, c, version, where):
    problems = []

    def expect(what, got, want):
        if got != want:
            problems.append("%s: %s is %r, expected %r" % (where, what, got, want))

    n = card.n.value
    expect("N family", n.family, c["family"])
    expect("N given", n.given, c["name"])
    expect("N additional", n.additional, c["patronymic"])
    expect("NICKNAME", card.nickname.value, c["nick"])
    cats = values(card, "categories")
    expect("CATEGORIES", cats[0].value if cats else None, [c["group"]] if c["group"] else None)

    codes = {MALE: "M", FEMALE: "F", UNSTATED: "U"}
    words = {MALE: "Male", FEMALE: "Female", UNSTATED: "Unknown"}
    if version == "4":
        g = values(card, "gender")
        want = None if not c["sex"] else codes.get(c["sex"], ";" + c["sex"])
        expect("GENDER", g[0].value if g else None, want)
    else:
        g = values(card, "x-gender")
        want = None if not c["sex"] else words.get(c["sex"], c["sex"])
        expect("X-GENDER", g[0].value if g else None, want)

    b = values(card, "bday")
    d = c["birthday"]
    iso = None
    if len(d) == 10 and d[2] == "." and d[5] == "." and d not in ("31.02.1999",):
        iso = "%s-%s-%s" % (d[6:], d[3:5], d[:2])
    if not d:
        expect("BDAY", b, [])
    elif iso:
        expect("BDAY", b[0].value, iso if version == "3" else iso.replace("-", ""))
    else:
        expect("BDAY", (b[0].value, b[0].params.get("VALUE")), (d, ["text"]))

    icq = values(card, "impp" if version == "4" else "x-icq")
    want = None if not c["icq"] else ("icq:" + c["icq"] if version == "4" else c["icq"])
    expect("ICQ", icq[0].value if icq else None, want)

    adr = values(card, "adr")
    if c["address"]:
        expect("ADR street", adr[0].value.street, c["address"])
        if version == "4":
            expect("ADR LABEL", caret_decoded(adr[0].params["LABEL"][0]), c["address"])
        else:
            expect("LABEL", card.label.value, c["address"])
    else:
        expect("ADR", adr, [])

    expect("EMAIL", [e.value for e in values(card, "email")], c["emails"])

    labels = {l.group: l.value for l in values(card, "x-ablabel")}
    phones = []
    for t in values(card, "tel"):
        types = t.params.get("TYPE", [])
        desc = labels.get(t.group) if t.group else (types[0].lower() if types else "")
        phones.append((t.value, desc))
    expect("TEL", phones, c["phones"])
    return problems


def main():
    exe = sys.argv[1]
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        for seed in range(1, 6):
            rng = random.Random(seed)
            contacts = [contact(rng, i) for i in range(60)]
            book = os.path.join(tmp, "book%d.xml" % seed)
            write_book(book, contacts)
            for version in ("3", "4"):
                out = os.path.join(tmp, "out%d-%s.vcf" % (seed, version))
                subprocess.run([exe, "export", book, out, "--vcard", version], check=True,
                               stdout=subprocess.DEVNULL)
                with open(out, encoding="utf-8", newline="") as f:
                    cards = list(vobject.readComponents(f.read()))
                if len(cards) != len(contacts):
                    problems.append("seed %d vCard %s: %d cards for %d contacts"
                                    % (seed, version, len(cards), len(contacts)))
                    continue
                for i, (card, c) in enumerate(zip(cards, contacts)):
                    problems += check_card(card, c, version,
                                           "seed %d vCard %s card %d" % (seed, version, i + 1))
    for p in problems[:40]:
        print(p)
    if problems:
        print("%d differences" % len(problems))
        return 1
    print("vobject read every field of %d books in vCard 3.0 and 4.0" % 5)
    return 0


if __name__ == "__main__":
    sys.exit(main())
