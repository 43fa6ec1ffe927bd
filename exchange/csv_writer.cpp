/*
 * Turns contacts into comma-separated text that the reader in this namespace can take back. write
 * finds the largest mail and phone counts among the contacts and hands the same two numbers to
 * header and rows, so that each row has as many fields as the header. A caller that uses header
 * and rows separately must keep those numbers equal.
 */
#include <algorithm>

#include "exchange/csv.h"
#include "exchange/fields.h"

namespace exchange::csv {
namespace {

// A comma, quote or line break forces quotes around the value, and inner quotes are doubled: a"b
// becomes "a""b".
void appendField(std::string& out, std::string_view value) {
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(value);
    return;
  }
  out += '"';
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string mailColumn(std::size_t i) {
  return i == 0 ? "E-mail Address" : "E-mail " + std::to_string(i + 1) + " Address";
}

}  // namespace

std::string header(std::size_t mails, std::size_t phones) {
  std::string out = "\xEF\xBB\xBF";
  // These names must stay equal to the reader's kOwnHeader, which it compares literally, and in
  // the order of row[] below.
  out += "First Name,Middle Name,Last Name,Nickname,Categories,Gender,Birthday,ICQ,Home Street";
  for (std::size_t i = 0; i < mails; ++i) out.append(",").append(mailColumn(i));
  // Numbered from 1, since the reader takes index 0 for a phone column with a fixed description.
  for (std::size_t i = 1; i <= phones; ++i) {
    const std::string n = std::to_string(i);
    out += ",Phone " + n + " - Type,Phone " + n + " - Value";
  }
  out += "\r\n";
  return out;
}

std::string rows(const std::vector<Contact>& contacts, std::size_t mails, std::size_t phones) {
  std::string out;
  out.reserve(contacts.size() * 300);
  for (const Contact& c : contacts) {
    const std::string_view sexWord = fields::sexWord(c.sex);
    // Must outlive row, which holds only views; if empty, the book's own text is written instead.
    const std::string iso = fields::isoBirthday(c.birthday);
    const std::string_view row[] = {c.name,
                                    c.patronymic,
                                    c.family,
                                    c.nick,
                                    c.group,
                                    sexWord.empty() ? std::string_view(c.sex) : sexWord,
                                    iso.empty() ? std::string_view(c.birthday) : iso,
                                    c.icq,
                                    c.address};
    bool first = true;
    for (std::string_view v : row) {
      if (!first) out += ',';
      first = false;
      appendField(out, v);
    }
    for (std::size_t i = 0; i < mails; ++i) {
      // The comma is written even without a mail, to keep later columns in place.
      out += ',';
      if (i < c.emails.size()) appendField(out, c.emails[i]);
    }
    for (std::size_t i = 0; i < phones; ++i) {
      out += ',';
      if (i < c.phones.size()) appendField(out, c.phones[i].description);
      out += ',';
      if (i < c.phones.size()) appendField(out, c.phones[i].number);
    }
    out += "\r\n";
  }
  return out;
}

std::string write(const std::vector<Contact>& contacts) {
  std::size_t mails = 1, phones = 1;
  for (const Contact& c : contacts) {
    mails = std::max(mails, c.emails.size());
    phones = std::max(phones, c.phones.size());
  }
  return header(mails, phones) + rows(contacts, mails, phones);
}

}  // namespace exchange::csv
