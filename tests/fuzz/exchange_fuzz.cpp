// A contacts file of any bytes, read as vCard and as CSV: a reader either refuses it with
// a message placed in the file or gives contacts of whole UTF-8 text; made to fit the book
// and appended to a new one through the store, they read back from the written book
// unchanged, and its whole tree reads as the store does; and written again as vCard they
// read back as the same contacts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/book_contacts.h"
#include "exchange/csv.h"
#include "exchange/read_report.h"
#include "exchange/vcard.h"
#include "store/phone_book.h"
#include "store/xml.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/record_lines.h"
#include "text/text.h"

using fuzz_support::check;

namespace {

// Both readers get this name for their input, so a refusal has to begin with "in:", the three
// characters that LLVMFuzzerTestOneInput compares.
constexpr std::string_view kFile = "in";

// Judges the fields by the reference decoder in fuzz_support, which is written apart from the
// program's text code, so a mistake there cannot excuse itself here. An empty field passes.
bool wholeText(const exchange::Contact& c) {
  bool ok = true;
  for (const std::string* s : {&c.group, &c.nick, &c.family, &c.name, &c.patronymic, &c.sex,
                               &c.birthday, &c.icq, &c.address})
    ok = ok && fuzz_support::isUtf8(*s);
  for (const std::string& m : c.emails) ok = ok && fuzz_support::isUtf8(m);
  for (const exchange::Phone& p : c.phones)
    ok = ok && fuzz_support::isUtf8(p.number) && fuzz_support::isUtf8(p.description);
  return ok;
}

// A line break other than "\n" is one of the things the formats make "\n"; such contacts
// are left out of the comparison of the written cards.
bool onlyUnixLines(const exchange::Contact& c) {
  bool ok = true;
  // Looks for '\r' alone: "a\r\nb" and "a\rb" both rule a contact out, "a\nb" does not.
  const auto plain = [](const std::string& s) { return s.find('\r') == std::string::npos; };
  for (const std::string* s : {&c.group, &c.nick, &c.family, &c.name, &c.patronymic, &c.sex,
                               &c.birthday, &c.icq, &c.address})
    ok = ok && plain(*s);
  for (const std::string& m : c.emails) ok = ok && plain(m);
  for (const exchange::Phone& p : c.phones) ok = ok && plain(p.number) && plain(p.description);
  return ok;
}

// Serves the failure output only; the verdict is the vector comparison in checkReport. Phones are
// compared in pairs up to the shorter list, so with 3 against 2 the first two pairs are reported
// field by field and the third only through the count.
std::string difference(const exchange::Contact& a, const exchange::Contact& b) {
  std::string out;
  const auto field = [&](const char* name, const std::string& x, const std::string& y) {
    if (x != y) out += std::string(name) + ": [" + x + "] read back as [" + y + "]\n";
  };
  field("group", a.group, b.group);
  field("nick", a.nick, b.nick);
  field("family", a.family, b.family);
  field("name", a.name, b.name);
  field("patronymic", a.patronymic, b.patronymic);
  field("sex", a.sex, b.sex);
  field("birthday", a.birthday, b.birthday);
  field("icq", a.icq, b.icq);
  field("address", a.address, b.address);
  if (a.emails != b.emails) out += "the e-mail addresses differ\n";
  for (std::size_t i = 0; i < a.phones.size() && i < b.phones.size(); ++i) {
    field("number", a.phones[i].number, b.phones[i].number);
    field("description", a.phones[i].description, b.phones[i].description);
  }
  if (a.phones.size() != b.phones.size()) out += "the number of phones differs\n";
  return out;
}

void checkReport(exchange::ReadReport report) {
  check(report.read == report.contacts.size() + report.emptySkipped.size(),
        "the contacts read are not those kept and those skipped");
  for (exchange::Contact& c : report.contacts) {
    check(!c.empty(), "an empty contact was kept");
    check(wholeText(c), "a contact holds text that is not whole UTF-8 characters");
    exchange::fitToBook(c, kFile);
    check(text::length(c.group) <= exchange::kGroupChars, "a group is longer than the book's");
    check(text::length(c.nick) <= exchange::kNickChars, "a nick is longer than the book's");
    for (const exchange::Phone& p : c.phones)
      check(text::length(p.description) <= exchange::kDescriptionChars,
            "a description is longer than the book's");
  }

  const std::string path = fuzz_support::scratchFolder() + "/book.xml";
  std::remove(path.c_str());
  {
    store::PhoneBook book;
    book.openNew(path);
    exchange::appendContacts(book, report.contacts);
    book.save(path);
  }
  store::PhoneBook again;
  check(again.load(path), "the written book does not load");
  check(exchange::readContacts(again) == report.contacts,
        "the book does not read back the contacts appended to it");
  store::Document tree;
  tree.loadFile(path);
  check(test_support::recordLines(tree.documentElement()) == test_support::records(again),
        "the book's whole tree reads otherwise than the store");

  std::vector<exchange::Contact> plain;
  for (const exchange::Contact& c : report.contacts)
    if (!c.empty() && onlyUnixLines(c)) plain.push_back(c);
  if (plain.empty()) return;
  for (exchange::vcard::Version v : {exchange::vcard::Version::V3, exchange::vcard::Version::V4}) {
    const std::string written = exchange::vcard::write(plain, v);
    const exchange::ReadReport back = exchange::vcard::read(written, kFile);
    if (back.contacts != plain) {
      // What was written, and the first field that came back otherwise.
      std::fprintf(stderr, "%s\n", written.c_str());
      for (std::size_t k = 0; k < plain.size() && k < back.contacts.size(); ++k)
        if (!(plain[k] == back.contacts[k]))
          std::fprintf(stderr, "%s", difference(plain[k], back.contacts[k]).c_str());
      fuzz_support::fail("contacts written as vCard read back differently");
    }
  }
}

}  // namespace

// Gives the same bytes to both readers, whatever format they resemble. An InputError is an
// accepted outcome if its text passes the two checks; an exception of another type leaves the
// function and ends the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (bool vcard : {true, false}) {
    try {
      checkReport(vcard ? exchange::vcard::read(bytes, kFile) : exchange::csv::read(bytes, kFile));
    } catch (const exchange::InputError& e) {
      const std::string_view what = e.what();
      check(what.substr(0, kFile.size() + 1) == "in:", "a refusal does not name the file");
      check(what.find_first_of("\r\n") == std::string_view::npos, "a refusal breaks a line");
    }
  }
  return 0;
}
