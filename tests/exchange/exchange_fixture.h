#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/book_contacts.h"
#include "exchange/contact.h"
#include "exchange/vcard.h"
#include "store/phone_book.h"
#include "store/record_fields.h"
#include "store/xml.h"
#include "tests/support/temp_folder.h"
#include "text/text.h"
#include "text/windows1251.h"

// What the exchange tests share: running the installed-to-be phonebook-exchange as a user
// does, phone books written as text (not through the code under test) and read back
// through the store, and generated contacts that stay within the book's limits.
namespace exchange {

// A number and its description as a failed comparison shows them.
inline void PrintTo(const Phone& p, std::ostream* os) {
  *os << "{\"" << p.number << "\", \"" << p.description << "\"}";
}

}  // namespace exchange

namespace exchange_test {

extern "C" char** environ;

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs the built phonebook-exchange (or `program`, a copy of it) with `args`, its output
// caught in files of `folder`.
inline Outcome runExchange(const test_support::TempFolder& folder,
                           const std::vector<std::string>& args,
                           const std::string& program = PHONEBOOK_EXCHANGE) {
  const std::string outPath = folder.file(".stdout"), errPath = folder.file(".stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  Outcome r;
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.code = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  r.out = test_support::readFile(outPath);
  r.err = test_support::readFile(errPath);
  ::unlink(outPath.c_str());
  ::unlink(errPath.c_str());
  return r;
}

// Text for an element of a Windows-1251 book: markup escaped, characters the code page
// lacks as character references.
inline std::string xmlText(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const text::Char c = text::decode(utf8, i);
    i += c.size;
    if (c.code == '&')
      out += "&amp;";
    else if (c.code == '<')
      out += "&lt;";
    else if (c.code == '>')
      out += "&gt;";
    else if (c.code == '\r')
      out += "&#13;";
    else if (const int b = text::windows1251::toByte(c.code); b >= 0)
      out += static_cast<char>(b);
    else
      out += "&#" + std::to_string(static_cast<unsigned>(c.code)) + ";";
  }
  return out;
}

// A book of `contacts` as the program writes books: Windows-1251, one record a contact.
inline std::string bookText(const std::vector<exchange::Contact>& contacts) {
  std::string out = "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent>\n";
  const auto leaf = [&](std::string_view name, std::string_view text) {
    out += "<" + std::string(name) + ">" + xmlText(text) + "</" + std::string(name) + ">";
  };
  for (const exchange::Contact& c : contacts) {
    out += "<user>";
    leaf("groupname", c.group);
    leaf("nick", c.nick);
    leaf("family", c.family);
    leaf("name", c.name);
    leaf("lastname", c.patronymic);
    leaf("sex", c.sex);
    leaf("birthday", c.birthday);
    leaf("icq", c.icq);
    leaf("adress", c.address);
    out += "<emails>";
    for (std::size_t i = 0; i < c.emails.size(); ++i) leaf("mail" + std::to_string(i), c.emails[i]);
    out += "</emails><phonenumbers>";
    for (std::size_t i = 0; i < c.phones.size(); ++i) {
      leaf("phone" + std::to_string(i), c.phones[i].number);
      leaf("disc" + std::to_string(i), c.phones[i].description);
    }
    out += "</phonenumbers></user>\n";
  }
  return out + "</parent>\n";
}

// The contacts of a vCard file as the import reads them.
inline std::vector<exchange::Contact> exchangeContacts(const std::string& cards) {
  return exchange::vcard::read(cards, "in.vcf").contacts;
}

// The record a contact becomes, field by field.
inline store::record::Content recordContent(const exchange::Contact& c) {
  using store::record::Field;
  store::record::Content content;
  content[Field::Group] = c.group;
  content[Field::Nick] = c.nick;
  content[Field::Family] = c.family;
  content[Field::Name] = c.name;
  content[Field::Patronymic] = c.patronymic;
  content[Field::Sex] = c.sex;
  content[Field::Birthday] = c.birthday;
  content[Field::Icq] = c.icq;
  content[Field::Adress] = c.address;
  content.emails = c.emails;
  for (const exchange::Phone& p : c.phones) content.phones.emplace_back(p.number, p.description);
  return content;
}

// The contacts of the book at `path` as the format means them: each record element of its
// whole tree, its fields by position, the empty addresses and numbers left out. A model
// apart from the store's reader, for the tests to hold it against.
inline std::vector<exchange::Contact> modelContacts(const std::string& path) {
  using store::record::Field;
  store::Document doc;
  doc.loadFile(path);
  std::vector<exchange::Contact> out;
  if (doc.parseError().errorCode != 0) return out;
  for (store::Element record : doc.documentElement().children()) {
    exchange::Contact c;
    std::string* const texts[] = {&c.group, &c.nick,     &c.family, &c.name,   &c.patronymic,
                                  &c.sex,   &c.birthday, &c.icq,    &c.address};
    std::size_t pos = 0;
    for (store::Element field : record.children()) {
      const std::size_t at = pos++;
      if (at < std::size(texts)) {
        *texts[at] = field.text();
      } else if (at == store::record::position(Field::Emails)) {
        for (store::Element mail : field.children())
          if (std::string m = mail.text(); !m.empty()) c.emails.push_back(m);
      } else if (at == store::record::position(Field::Phones)) {
        std::vector<store::Element> items;
        for (store::Element item : field.children()) items.push_back(item);
        for (std::size_t i = 0; i < items.size(); i += 2)
          if (std::string number = items[i].text(); !number.empty())
            c.phones.push_back({number, i + 1 < items.size() ? items[i + 1].text() : ""});
      }
    }
    out.push_back(std::move(c));
  }
  return out;
}

// The contacts of the book at `path`, read by the store as the window reads records; a
// failure when the model reads them otherwise.
inline std::vector<exchange::Contact> bookContacts(const std::string& path) {
  store::PhoneBook book;
  if (!book.load(path)) return {};
  std::vector<exchange::Contact> contacts = exchange::readContacts(book);
  if (contacts != modelContacts(path))
    throw std::runtime_error("the store reads the contacts of " + path +
                             " otherwise than the model");
  return contacts;
}

// Random contacts within the book's limits: Russian and Latin text, the characters the
// formats escape or quote, line breaks in the address, characters outside Windows-1251,
// empty fields, up to 20 phones with descriptions of every kind.
inline std::vector<exchange::Contact> generatedContacts(std::size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  const auto pick = [&](const auto& list) {
    return list[std::uniform_int_distribution<std::size_t>(0, std::size(list) - 1)(rng)];
  };
  const auto upTo = [&](int n) { return std::uniform_int_distribution<int>(0, n)(rng); };
  static const std::vector<std::string> kPieces = {
      "Иван",        "Ёжик",
      "Петрова",     "ул. Мира",
      "д. 5, кв. 7", "a,b",
      "x;y",         "back\\slash",
      "co:lon",      "\"quoted\"",
      "caret^n",     "€",
      "№",           "😀",
      "中文",        "ẞ",
      "Zoë",         "=3D",
      "tab\tbed",    "Очень-длинное-название-которое-не-помещается-в-одну-строку"};
  const auto text = [&](int pieces, std::string_view sep, std::size_t limit) {
    std::string out;
    for (int i = upTo(pieces); i > 0; --i)
      out += (out.empty() ? "" : std::string(sep)) + pick(kPieces);
    return text::cut(out, limit);
  };
  static const std::vector<std::string> kSexes = {"Мужской", "Женский", "Не указан", "", "иное"};
  static const std::vector<std::string> kBirthdays = {"15.03.1980", "29.02.2000", "",
                                                      "весной",     "01.01.1900", "31.02.1999"};
  static const std::vector<std::string> kDescriptions = {
      "", "work", "home", "cell", "fax", "voice", "мобильный", "a,b;c", "Cell", "дача 😀"};
  std::vector<exchange::Contact> out;
  for (std::size_t i = 0; i < count; ++i) {
    exchange::Contact c;
    c.group = text(2, " ", exchange::kGroupChars);
    c.nick = text::cut("ник " + std::to_string(i) + " " + text(1, "", 20), exchange::kNickChars);
    c.family = text(2, " ", 200);
    c.name = text(1, " ", 200);
    c.patronymic = text(1, " ", 200);
    c.sex = pick(kSexes);
    c.birthday = pick(kBirthdays);
    c.icq = upTo(1) ? std::to_string(100000 + upTo(900000000)) : "";
    c.address = text(4, "\n", 1000);
    for (int m = upTo(3); m > 0; --m)
      c.emails.push_back("u" + std::to_string(i) + "." + std::to_string(m) + "@почта.рф");
    for (int p = upTo(20); p > 0; --p)
      c.phones.push_back(
          {"+7 (9" + std::to_string(10 + upTo(89)) + ") " + std::to_string(1000000 + upTo(8999999)),
           pick(kDescriptions)});
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace exchange_test
