/*
 * Converts between a book's records and the Contact values that the exchange formats work with.
 * Outward, contactOf copies one record into a contact, keptEmails and keptPhones count what it
 * would keep without copying, and readContacts does it for a whole table or book. Inward,
 * fitToBook mends and shortens a contact in place and returns the warnings, and appendContacts
 * turns contacts into records through recordContent. fitToBook has to run first, because the later
 * steps move the texts along without checking them.
 */
#include "exchange/book_contacts.h"

#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "exchange/fields.h"
#include "exchange/read_report.h"
#include "store/phone_book.h"
#include "store/record_fields.h"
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

// Only the sizes of the two lists count: an entry whose own text is empty still makes the contact
// non-empty. Line numbers play no part.
bool Contact::empty() const {
  return group.empty() && nick.empty() && family.empty() && name.empty() && patronymic.empty() &&
         sex.empty() && birthday.empty() && icq.empty() && address.empty() && emails.empty() &&
         phones.empty();
}

// The value is recognised by its address, not by its text, so the argument must be a reference to
// a member of this very contact. That tells two equal texts on different lines apart; a copy gets
// only the contact's own line.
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
  // The line lists may be shorter than the value lists, so both sizes bound the walk.
  for (std::size_t i = 0; i < emails.size() && i < lines.emails.size(); ++i)
    if (&emails[i] == &value) found = lines.emails[i];
  for (std::size_t i = 0; i < phones.size() && i < lines.phones.size(); ++i) {
    if (&phones[i].number == &value) found = lines.phones[i].first;
    if (&phones[i].description == &value) found = lines.phones[i].second;
  }
  // A recorded line of 0 counts as unknown, just like a value that was not found.
  return found != 0 ? found : line;
}

// The texts are copied, so the contact does not depend on the record afterwards. Empty list
// entries are dropped here, which means that positions in the contact's lists can differ from
// those in the record.
Contact contactOf(const store::RecordView& record) {
  Contact c;
  const auto text = [&](Field f) { return std::string(record.text(f)); };
  c.group = text(Field::Group);
  c.nick = text(Field::Nick);
  c.family = text(Field::Family);
  c.name = text(Field::Name);
  c.patronymic = text(Field::Patronymic);
  c.sex = text(Field::Sex);
  c.birthday = text(Field::Birthday);
  c.icq = text(Field::Icq);
  c.address = text(Field::Adress);
  for (std::size_t i = 0; i < record.itemCount(Field::Emails); ++i)
    if (const std::string_view mail = record.item(Field::Emails, i); !mail.empty())
      c.emails.emplace_back(mail);
  // The number decides: a description without a number is dropped with its entry.
  for (std::size_t i = 0; i < record.phoneCount(); ++i)
    if (const std::string_view number = record.number(i); !number.empty())
      c.phones.push_back({std::string(number), std::string(record.description(i))});
  return c;
}

// Uses the same test as contactOf, and the two must change together, since the CSV columns are
// sized from this count. Entries "a", "" and "b" give 2.
std::size_t keptEmails(const store::RecordView& record) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < record.itemCount(Field::Emails); ++i)
    n += record.item(Field::Emails, i).empty() ? 0 : 1;
  return n;
}

// As in contactOf, an entry with a description but no number is not counted.
std::size_t keptPhones(const store::RecordView& record) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < record.phoneCount(); ++i) n += record.number(i).empty() ? 0 : 1;
  return n;
}

// Gives one contact for each record, in the same order and with empty ones included, so that index
// i is record i.
std::vector<Contact> readContacts(const store::RecordTable& records) {
  std::vector<Contact> out;
  out.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) out.push_back(contactOf(records[i]));
  return out;
}

std::vector<Contact> readContacts(const store::PhoneBook& book) {
  std::vector<Contact> out;
  out.reserve(book.recordCount());
  for (std::size_t i = 0; i < book.recordCount(); ++i) out.push_back(contactOf(book.record(i)));
  return out;
}

// The order of the steps matters. Characters are mended first, since a replacement can change a
// text's length; then come the limits in characters, then those in bytes. The lists are shortened
// before their entries are measured, so no size warning names an entry that is left out.
std::vector<std::string> fitToBook(Contact& c, std::string_view file) {
  std::vector<std::string> warnings;
  // Must be given the contact's own member and not a copy, because lineOf looks it up by address.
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
    // The message quotes the old text, so it has to be built before the value is overwritten.
    warn(value, what + " " + quoted(value) + " is longer than " + std::to_string(limit) +
                    " characters; the book keeps " + quoted(kept));
    value = std::move(kept);
  };
  // The single texts, as the messages name them; the group and the nick come first, as
  // they are cut to their own limits below.
  static constexpr std::pair<std::string Contact::*, std::string_view> kTexts[] = {
      {&Contact::group, "group"},           {&Contact::nick, "nick"},
      {&Contact::family, "family name"},    {&Contact::name, "first name"},
      {&Contact::patronymic, "patronymic"}, {&Contact::sex, "sex"},
      {&Contact::birthday, "birthday"},     {&Contact::icq, "ICQ"},
      {&Contact::address, "address"}};
  for (const auto& [member, what] : kTexts) safe(c.*member, what);
  for (std::string& mail : c.emails) safe(mail, "e-mail address");
  for (Phone& p : c.phones) {
    safe(p.number, "phone number");
    safe(p.description, "phone description");
  }
  cut(c.group, kGroupChars, "the group");
  cut(c.nick, kNickChars, "the nick");
  for (Phone& p : c.phones)
    cut(p.description, kDescriptionChars, "the description of " + quoted(p.number));

  // What the book's reader reads back (store/record_fields.h): values too large for it are
  // cut at a whole character, and the entries past the last one a record holds are left out.
  using store::record::kMaxListEntries;
  using store::record::kMaxTextBytes;
  const auto fit = [&](std::string& value, const std::string& what) {
    if (value.size() <= kMaxTextBytes) return;
    // The byte at keep is the first one cut off, and it exists because the value is longer than
    // the limit. If a three-byte character starts one byte before the limit, the byte at the limit
    // is a continuation byte, keep steps back by one, and the whole character goes.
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
    // The line lists keep their length, which lineOf allows for.
    list.resize(kMaxListEntries);
  };
  // Relies on the group and the nick being the first two rows of kTexts: a row put before them
  // would move one of them into this pass and shift the rest.
  for (const auto& [member, what] : std::span(kTexts).subspan(2))
    fit(c.*member, "the " + std::string(what));
  leaveOut(c.emails, "e-mail addresses");
  leaveOut(c.phones, "phone numbers");
  for (std::size_t i = 0; i < c.emails.size(); ++i)
    fit(c.emails[i], "the e-mail address " + std::to_string(i + 1));
  for (std::size_t i = 0; i < c.phones.size(); ++i)
    fit(c.phones[i].number, "the phone number " + std::to_string(i + 1));
  return warnings;
}

// Moves each text out of its own copy of the contact, so a caller that passes std::move pays for
// no copying. Line numbers have no place in a record and are dropped.
store::record::Content recordContent(Contact c) {
  store::record::Content content;
  content[Field::Group] = std::move(c.group);
  content[Field::Nick] = std::move(c.nick);
  content[Field::Family] = std::move(c.family);
  content[Field::Name] = std::move(c.name);
  content[Field::Patronymic] = std::move(c.patronymic);
  content[Field::Sex] = std::move(c.sex);
  content[Field::Birthday] = std::move(c.birthday);
  content[Field::Icq] = std::move(c.icq);
  content[Field::Adress] = std::move(c.address);
  content.emails = std::move(c.emails);
  for (Phone& p : c.phones)
    content.phones.emplace_back(std::move(p.number), std::move(p.description));
  return content;
}

// The contacts are let go as they become records: each one's texts at once, and the list
// itself whenever half of what it holds is appended, the rest moving to a list of their own,
// so that the contacts and the records made of them are never held in full side by side.
void appendContacts(store::PhoneBook& book, std::vector<Contact> contacts) {
  constexpr std::size_t kMovedFrom = 4096;  // fewer are not worth moving
  for (std::size_t next = 0; next < contacts.size(); ++next) {
    // With 10000 contacts the first move comes at next = 5000 and leaves a list of 5000; the
    // second comes at 4096 and leaves 904, which are appended without another move.
    if (next >= kMovedFrom && 2 * next >= contacts.size()) {
      std::vector<Contact> rest(std::make_move_iterator(contacts.begin() + next),
                                std::make_move_iterator(contacts.end()));
      contacts = std::move(rest);
      // The same pass goes on with the first contact of the new list, so none is skipped.
      next = 0;
    }
    // Taken only after the list may have been replaced; an earlier reference would point into
    // freed storage.
    Contact& c = contacts[next];
    const store::record::Content content = recordContent(std::move(c));
    c = Contact();
    book.appendRecord(content);
  }
}

}  // namespace exchange
