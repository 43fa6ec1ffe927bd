#include "exchange/book_contacts.h"

#include "exchange/fields.h"
#include "exchange/read_report.h"
#include "store/phone_book.h"
#include "store/record_layout.h"
#include "text/text.h"

namespace exchange {
namespace {

using store::record::Field;

std::string quoted(std::string_view s) {
  std::string out = "\"";
  out.append(s).append("\"");
  return out;
}

}  // namespace

bool Contact::empty() const {
  return group.empty() && nick.empty() && family.empty() && name.empty() && patronymic.empty() &&
         sex.empty() && birthday.empty() && icq.empty() && address.empty() && emails.empty() &&
         phones.empty();
}

std::size_t Contact::lineOf(const std::string& value) const {
  const std::pair<const std::string*, std::size_t> own[] = {
      {&group, lines.group},           {&nick, lines.nick},
      {&family, lines.family},         {&name, lines.name},
      {&patronymic, lines.patronymic}, {&sex, lines.sex},
      {&birthday, lines.birthday},     {&icq, lines.icq},
      {&address, lines.address}};
  std::size_t found = 0;
  for (const auto& [field, at] : own)
    if (field == &value) found = at;
  for (std::size_t i = 0; i < emails.size() && i < lines.emails.size(); ++i)
    if (&emails[i] == &value) found = lines.emails[i];
  for (std::size_t i = 0; i < phones.size() && i < lines.phones.size(); ++i) {
    if (&phones[i].number == &value) found = lines.phones[i].first;
    if (&phones[i].description == &value) found = lines.phones[i].second;
  }
  return found != 0 ? found : line;
}

std::vector<Contact> readContacts(store::Element root) {
  std::vector<Contact> out;
  if (!root) return out;
  std::string text;
  for (store::Element record : root.children()) {
    Contact c;
    std::size_t pos = 0;
    for (store::Element field : record.children()) {
      switch (static_cast<Field>(pos++)) {
        case Field::Group:
          field.textInto(c.group);
          break;
        case Field::Nick:
          field.textInto(c.nick);
          break;
        case Field::Family:
          field.textInto(c.family);
          break;
        case Field::Name:
          field.textInto(c.name);
          break;
        case Field::Lastname:
          field.textInto(c.patronymic);
          break;
        case Field::Sex:
          field.textInto(c.sex);
          break;
        case Field::Birthday:
          field.textInto(c.birthday);
          break;
        case Field::Icq:
          field.textInto(c.icq);
          break;
        case Field::Adress:
          field.textInto(c.address);
          break;
        case Field::Emails:
          for (store::Element mail : field.children()) {
            mail.textInto(text);
            if (!text.empty()) c.emails.push_back(text);
          }
          break;
        case Field::Phones: {
          bool isNumber = true;
          bool keep = false;
          for (store::Element part : field.children()) {
            part.textInto(text);
            if (isNumber) {
              keep = !text.empty();
              if (keep) c.phones.push_back({text, ""});
            } else if (keep) {
              c.phones.back().description = text;
            }
            isNumber = !isNumber;
          }
          break;
        }
        default:
          break;
      }
      if (pos > store::record::position(Field::Phones)) break;
    }
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<std::string> fitToBook(Contact& c, std::string_view file) {
  std::vector<std::string> warnings;
  const auto warn = [&](const std::string& value, const std::string& what) {
    warnings.push_back(placed(file, c.lineOf(value), what));
  };
  const auto safe = [&](std::string& value, std::string_view what) {
    std::string fixed = fields::xmlSafe(value);
    if (fixed != value) {
      warn(value,
           "the " + std::string(what) +
               " holds characters a book cannot hold; they are left out or replaced by U+FFFD");
      value = std::move(fixed);
    }
  };
  const auto cut = [&](std::string& value, std::size_t limit, const std::string& what) {
    if (text::length(value) <= limit) return;
    std::string kept = text::cut(value, limit);
    warn(value, what + " " + quoted(value) + " is longer than " + std::to_string(limit) +
                    " characters; the book keeps " + quoted(kept));
    value = std::move(kept);
  };
  safe(c.group, "group");
  safe(c.nick, "nick");
  safe(c.family, "family name");
  safe(c.name, "first name");
  safe(c.patronymic, "patronymic");
  safe(c.sex, "sex");
  safe(c.birthday, "birthday");
  safe(c.icq, "ICQ");
  safe(c.address, "address");
  for (std::string& mail : c.emails) safe(mail, "e-mail address");
  for (Phone& p : c.phones) {
    safe(p.number, "phone number");
    safe(p.description, "phone description");
  }
  cut(c.group, kGroupChars, "the group");
  cut(c.nick, kNickChars, "the nick");
  for (Phone& p : c.phones)
    cut(p.description, kDescriptionChars, "the description of " + quoted(p.number));

  // What the book's reader reads back (store/record_layout.h): values too large for it are
  // cut at a whole character, and the entries past the last one a record holds are left out.
  using store::record::kMaxListEntries;
  using store::record::kMaxTextBytes;
  const auto fit = [&](std::string& value, const std::string& what) {
    if (value.size() <= kMaxTextBytes) return;
    std::size_t keep = kMaxTextBytes;
    while (keep > 0 && text::isContinuation(static_cast<unsigned char>(value[keep]))) --keep;
    warn(value, what + " holds " + std::to_string(value.size()) + " bytes, more than the " +
                    std::to_string(kMaxTextBytes) +
                    " a book reads back in one text; the book keeps its first " +
                    std::to_string(keep));
    value.resize(keep);
  };
  const auto leaveOut = [&](auto& list, std::string_view what) {
    if (list.size() <= kMaxListEntries) return;
    warnings.push_back(
        placed(file, c.line,
               "the contact has " + std::to_string(list.size()) + " " + std::string(what) +
                   ", more than the " + std::to_string(kMaxListEntries) +
                   " a record holds; the book keeps the first " + std::to_string(kMaxListEntries)));
    list.resize(kMaxListEntries);
  };
  fit(c.family, "the family name");
  fit(c.name, "the first name");
  fit(c.patronymic, "the patronymic");
  fit(c.sex, "the sex");
  fit(c.birthday, "the birthday");
  fit(c.icq, "the ICQ");
  fit(c.address, "the address");
  leaveOut(c.emails, "e-mail addresses");
  leaveOut(c.phones, "phone numbers");
  for (std::size_t i = 0; i < c.emails.size(); ++i)
    fit(c.emails[i], "the e-mail address " + std::to_string(i + 1));
  for (std::size_t i = 0; i < c.phones.size(); ++i)
    fit(c.phones[i].number, "the phone number " + std::to_string(i + 1));
  return warnings;
}

void appendContacts(store::Document& doc, const std::vector<Contact>& contacts) {
  store::Element root = doc.documentElement();
  for (const Contact& c : contacts) {
    store::record::Content content;
    content[Field::Group] = c.group;
    content[Field::Nick] = c.nick;
    content[Field::Family] = c.family;
    content[Field::Name] = c.name;
    content[Field::Lastname] = c.patronymic;
    content[Field::Sex] = c.sex;
    content[Field::Birthday] = c.birthday;
    content[Field::Icq] = c.icq;
    content[Field::Adress] = c.address;
    content.emails = c.emails;
    for (const Phone& p : c.phones) content.phones.emplace_back(p.number, p.description);
    store::Element user = store::createRecord(doc, content);
    root.appendChild(user);
  }
}

}  // namespace exchange
