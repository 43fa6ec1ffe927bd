#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "exchange/charset.h"
#include "exchange/csv.h"
#include "exchange/fields.h"
#include "text/text.h"
#include "text/windows1251.h"

namespace exchange::csv {
namespace {

constexpr std::size_t kProgressStep = 1 << 20;

// What a column holds for the book.
enum class Target {
  None,
  Name,
  Patronymic,
  Family,
  Nick,
  FullName,
  Group,
  Sex,
  Birthday,
  Icq,
  Address,
  AddressPart,  // a part of a structured address (see Column::part)
  Email,
  Phone,      // a number; its description is Column::description or the paired type column
  PhoneType,  // the type or label of the numbered phone Column::index
};

struct Column {
  Target target = Target::None;
  std::string header;
  std::string description;  // Phone: the description a fixed phone column gives
  std::size_t index = 0;    // numbered columns: the number; AddressPart: the address
  std::size_t part = 0;     // AddressPart: the position among the parts (as fields::composeAddress)
  bool multi = false;       // values of several items joined by " ::: "
};

struct Fixed {
  std::string_view header;
  Target target;
  std::string_view description;
};

// Columns named alike by the big exporters (letter case does not count).
constexpr Fixed kFixed[] = {
    {"first name", Target::Name, ""},
    {"given name", Target::Name, ""},
    {"middle name", Target::Patronymic, ""},
    {"additional name", Target::Patronymic, ""},
    {"last name", Target::Family, ""},
    {"family name", Target::Family, ""},
    {"surname", Target::Family, ""},
    {"nickname", Target::Nick, ""},
    {"nick name", Target::Nick, ""},
    {"name", Target::FullName, ""},
    {"display name", Target::FullName, ""},
    {"full name", Target::FullName, ""},
    {"categories", Target::Group, ""},
    {"group", Target::Group, ""},
    {"group membership", Target::Group, ""},
    {"labels", Target::Group, ""},
    {"gender", Target::Sex, ""},
    {"sex", Target::Sex, ""},
    {"birthday", Target::Birthday, ""},
    {"icq", Target::Icq, ""},
    {"icq number", Target::Icq, ""},
    {"address", Target::Address, ""},
    {"address 1 - formatted", Target::Address, ""},
    {"e-mail", Target::Email, ""},
    {"email", Target::Email, ""},
    {"e-mail address", Target::Email, ""},
    {"email address", Target::Email, ""},
    {"primary email", Target::Email, ""},
    {"secondary email", Target::Email, ""},
    {"mobile phone", Target::Phone, "cell"},
    {"mobile number", Target::Phone, "cell"},
    {"mobile", Target::Phone, "cell"},
    {"cell phone", Target::Phone, "cell"},
    {"home phone", Target::Phone, "home"},
    {"home phone 2", Target::Phone, "home"},
    {"business phone", Target::Phone, "work"},
    {"business phone 2", Target::Phone, "work"},
    {"work phone", Target::Phone, "work"},
    {"company main phone", Target::Phone, "work"},
    {"business fax", Target::Phone, "fax"},
    {"home fax", Target::Phone, "fax"},
    {"other fax", Target::Phone, "fax"},
    {"fax number", Target::Phone, "fax"},
    {"fax", Target::Phone, "fax"},
    {"phone", Target::Phone, ""},
    {"phone number", Target::Phone, ""},
    {"primary phone", Target::Phone, ""},
    {"other phone", Target::Phone, ""},
    {"pager", Target::Phone, "pager"},
    {"pager number", Target::Phone, "pager"},
    {"car phone", Target::Phone, "car"},
    // The same columns as mail programs on Russian systems name them.
    {"имя", Target::Name, ""},
    {"отчество", Target::Patronymic, ""},
    {"фамилия", Target::Family, ""},
    {"псевдоним", Target::Nick, ""},
    {"категории", Target::Group, ""},
    {"пол", Target::Sex, ""},
    {"день рождения", Target::Birthday, ""},
    {"адрес эл. почты", Target::Email, ""},
    {"адрес 2 эл. почты", Target::Email, ""},
    {"адрес 3 эл. почты", Target::Email, ""},
    {"мобильный телефон", Target::Phone, "cell"},
    {"рабочий телефон", Target::Phone, "work"},
    {"домашний телефон", Target::Phone, "home"},
};

// The first columns of this program's own files, whose empty nicks stay empty; in other
// files an empty nick is made from the name, so that the record can be picked in the list.
constexpr std::string_view kOwnHeader =
    "First Name,Middle Name,Last Name,Nickname,Categories,Gender,Birthday,ICQ,Home Street";

// The structured addresses of the mail programs, by the prefix of their columns, and the
// names of their parts; index 0 is the address that wins when several are filled.
constexpr std::string_view kAddressPrefixes[] = {"home ", "business ", "work ", "other ",
                                                 "address 1 - "};
struct PartName {
  std::string_view suffix;
  std::size_t part;
};
constexpr PartName kAddressParts[] = {
    {"street", 2},   {"address", 2},     {"street 2", 2},       {"address 2", 2},
    {"street 3", 2}, {"po box", 0},      {"city", 3},           {"state", 4},
    {"region", 4},   {"postal code", 5}, {"zipcode", 5},        {"zip code", 5},
    {"zip", 5},      {"country", 6},     {"country/region", 6}, {"extended address", 1},
};

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// "e-mail 2 address" gives 2 for prefix "e-mail " and suffix " address".
std::optional<std::size_t> numbered(std::string_view h, std::string_view prefix,
                                    std::string_view suffix) {
  if (h.size() <= prefix.size() + suffix.size() || h.substr(0, prefix.size()) != prefix ||
      h.substr(h.size() - suffix.size()) != suffix)
    return std::nullopt;
  const std::string_view digits = h.substr(prefix.size(), h.size() - prefix.size() - suffix.size());
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  std::size_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

Column columnFor(std::string_view header) {
  Column col;
  col.header = std::string(header);
  const std::string h = text::lower(trimmed(header));
  for (const Fixed& f : kFixed)
    if (h == f.header) {
      col.target = f.target;
      col.description = std::string(f.description);
      // Only the columns of one maker's format join several labels.
      col.multi = h == "group membership" || h == "labels";
      return col;
    }
  if (auto n = numbered(h, "e-mail ", " address")) {
    col.target = Target::Email;
  } else if (auto v = numbered(h, "e-mail ", " - value");
             v || (v = numbered(h, "email ", " - value"))) {
    col.target = Target::Email;
    col.multi = true;
  } else if (auto p = numbered(h, "phone ", " - value")) {
    col.target = Target::Phone;
    col.index = *p;
    col.multi = true;
  } else if (auto t = numbered(h, "phone ", " - type");
             t || (t = numbered(h, "phone ", " - label"))) {
    col.target = Target::PhoneType;
    col.index = *t;
  } else {
    for (std::size_t a = 0; a < std::size(kAddressPrefixes); ++a) {
      const std::string_view prefix = kAddressPrefixes[a];
      if (h.substr(0, prefix.size()) != prefix) continue;
      const std::string_view rest = std::string_view(h).substr(prefix.size());
      for (const PartName& part : kAddressParts)
        if (rest == part.suffix) {
          col.target = Target::AddressPart;
          col.index = a;
          col.part = part.part;
          return col;
        }
    }
  }
  return col;
}

// The values of a Google-style column that joins several items.
std::vector<std::string> items(std::string_view value, bool multi) {
  std::vector<std::string> out;
  if (!multi) {
    out.emplace_back(value);
    return out;
  }
  constexpr std::string_view kJoin = " ::: ";
  while (true) {
    const std::size_t at = value.find(kJoin);
    out.emplace_back(value.substr(0, at));
    if (at == std::string_view::npos) return out;
    value.remove_prefix(at + kJoin.size());
  }
}

// A phone's type or label as a description: the mark of the primary one ("* Mobile") left out.
std::string phoneLabel(std::string_view label) {
  if (label.substr(0, 2) == "* ") label.remove_prefix(2);
  return std::string(label);
}

// One pass over a CSV file: the header row decides what each column holds, then every
// row becomes a contact. Knows nothing of the book's limits; fitToBook applies them.
class Reader {
 public:
  Reader(std::string_view file, const Progress& progress) : m_file(file), m_progress(progress) {}
  ReadReport read(std::string_view bytes);

 private:
  [[noreturn]] void fail(std::size_t line, const std::string& what) const {
    throw InputError(placed(m_file, line, what));
  }
  // The next row from m_pos: its fields; false at the end of the bytes.
  bool nextRow(std::vector<std::string>& fields, std::size_t& line);
  void header(const std::vector<std::string>& fields, std::size_t line);
  void row(const std::vector<std::string>& fields, std::size_t line);

  std::string_view m_file;
  const Progress& m_progress;
  std::string_view m_bytes;
  std::size_t m_pos = 0;
  std::size_t m_line = 1;
  char m_sep = ',';
  std::vector<Column> m_columns;
  bool m_ownFile = false;
  bool m_hasNameColumns = false;
  ReadReport m_report;
};

bool Reader::nextRow(std::vector<std::string>& fields, std::size_t& line) {
  fields.clear();
  if (m_pos >= m_bytes.size()) return false;
  line = m_line;
  std::string field;
  bool quoted = false;
  std::size_t quoteLine = 0;
  while (m_pos < m_bytes.size()) {
    const char c = m_bytes[m_pos++];
    if (quoted) {
      if (c == '"') {
        if (m_pos < m_bytes.size() && m_bytes[m_pos] == '"') {
          field += '"';
          ++m_pos;
        } else {
          quoted = false;
        }
      } else {
        if (c == '\n' || (c == '\r' && (m_pos >= m_bytes.size() || m_bytes[m_pos] != '\n')))
          ++m_line;
        field += c;
      }
      continue;
    }
    if (c == '"' && field.empty()) {
      quoted = true;
      quoteLine = m_line;
    } else if (c == m_sep) {
      fields.push_back(std::move(field));
      field.clear();
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && m_pos < m_bytes.size() && m_bytes[m_pos] == '\n') ++m_pos;
      ++m_line;
      fields.push_back(std::move(field));
      return true;
    } else {
      field += c;
    }
  }
  if (quoted) fail(quoteLine, "the quoted value that begins here never ends: the file is cut off");
  fields.push_back(std::move(field));
  return true;
}

void Reader::header(const std::vector<std::string>& fields, std::size_t line) {
  bool known = false;
  for (const std::string& f : fields) {
    m_columns.push_back(columnFor(f));
    const Target t = m_columns.back().target;
    known = known || t != Target::None;
    m_hasNameColumns =
        m_hasNameColumns || t == Target::Name || t == Target::Family || t == Target::Patronymic;
  }
  if (!known)
    fail(line,
         "not a vCard or contacts CSV file: it does not begin with BEGIN:VCARD, and its first "
         "line names no column the book knows (such as \"First Name\", \"Last Name\", "
         "\"E-mail Address\", \"Mobile Phone\")");
}

void Reader::row(const std::vector<std::string>& values, std::size_t line) {
  if (values.size() == 1 && values[0].empty()) return;  // a blank line
  ++m_report.read;
  Contact c;
  c.line = line;
  std::string fullName;
  bool hasGroup = false;
  // The numbered phones, by their number: the value and its type.
  std::map<std::size_t, std::pair<std::vector<std::string>, std::string>> numberedPhones;
  std::vector<Phone> fixedPhones;
  std::map<std::size_t, std::vector<std::string>> addressParts;
  std::string address;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string& v = values[i];
    if (v.empty()) continue;
    if (i >= m_columns.size()) {
      ++m_report.unmapped["(values beyond the header's columns)"];
      continue;
    }
    const Column& col = m_columns[i];
    switch (col.target) {
      case Target::None:
        ++m_report.unmapped[col.header];
        break;
      case Target::Name:
        c.name = v;
        break;
      case Target::Patronymic:
        c.patronymic = v;
        break;
      case Target::Family:
        c.family = v;
        break;
      case Target::Nick:
        c.nick = v;
        break;
      case Target::FullName:
        fullName = v;
        break;
      case Target::Group:
        // The first label that is the user's own, not one the maker's program gives
        // every contact ("* myContacts", "* starred").
        for (const std::string& g : items(v, col.multi))
          if (!hasGroup && !g.empty() && !(col.multi && g.substr(0, 2) == "* ")) {
            c.group = g;
            hasGroup = true;
          }
        break;
      case Target::Sex:
        c.sex = fields::bookSex(v);
        break;
      case Target::Birthday:
        // Mail programs write a zero date for "no birthday".
        if (v != "0.0.00" && v != "0/0/00" && v != "00.00.0000") {
          const std::string iso = fields::isoFromMonthDayYear(v);
          c.birthday = fields::bookBirthday(iso.empty() ? v : iso);
        }
        break;
      case Target::Icq:
        c.icq = v;
        break;
      case Target::Address:
        if (address.empty()) address = v;
        break;
      case Target::AddressPart: {
        std::vector<std::string>& parts = addressParts[col.index];
        parts.resize(7);
        std::string& part = parts[col.part];
        part += (part.empty() ? "" : "\n") + v;
        break;
      }
      case Target::Email:
        for (std::string& m : items(v, col.multi))
          if (!trimmed(m).empty()) c.emails.push_back(std::move(m));
        break;
      case Target::Phone:
        if (col.index != 0) {
          numberedPhones[col.index].first = items(v, true);
        } else {
          fixedPhones.push_back({v, col.description});
        }
        break;
      case Target::PhoneType:
        numberedPhones[col.index].second = phoneLabel(v);
        break;
    }
  }
  for (auto& [n, phone] : numberedPhones)
    for (std::string& number : phone.first)
      if (!number.empty()) c.phones.push_back({std::move(number), phone.second});
  for (Phone& p : fixedPhones) c.phones.push_back(std::move(p));
  if (address.empty())
    for (const auto& [a, parts] : addressParts)
      if (address = fields::composeAddress(parts); !address.empty()) break;
  c.address = fields::unixLines(address);
  if (!m_hasNameColumns && !fullName.empty()) c.name = fullName;
  if (c.nick.empty() && !m_ownFile) c.nick = fields::madeNick(c, fullName);
  if (c.empty())
    m_report.emptySkipped.push_back(line);
  else
    m_report.contacts.push_back(std::move(c));
}

ReadReport Reader::read(std::string_view bytes) {
  std::string converted;
  CharsetDecoder decoder;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    bytes.remove_prefix(3);
    if (!text::isWellFormed(bytes)) {
      converted = text::wellFormed(bytes);
      m_report.warnings.push_back(
          placed(m_file, 0,
                 "the file begins as UTF-8 but is not all UTF-8; the other bytes read as U+FFFD"));
      bytes = converted;
    }
  } else if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
    std::optional<std::string> text = decoder.toUtf8(bytes, "UTF-16");
    if (!text) fail(0, "the file begins as UTF-16 text but is not");
    converted = std::move(*text);
    if (converted.substr(0, 3) == "\xEF\xBB\xBF") converted.erase(0, 3);
    bytes = converted;
  } else if (!text::isWellFormed(bytes)) {
    // Mail programs on Russian systems write their "ANSI" code page.
    converted = text::windows1251::toUtf8(bytes);
    m_report.warnings.push_back(placed(m_file, 0, "the file is not UTF-8; read as Windows-1251"));
    bytes = converted;
  }
  // Left out before the rows are read, so that what remains is what the book keeps.
  if (std::string safe = fields::xmlSafe(bytes); safe.size() != bytes.size() || safe != bytes) {
    m_report.warnings.push_back(placed(
        m_file, 0, "the file holds control characters a book cannot hold; they are left out"));
    converted = std::move(safe);
    bytes = converted;
  }
  m_bytes = bytes;
  // The separator is the one the header row uses most: comma, semicolon (spreadsheets in
  // many locales) or tab.
  const std::string_view first = bytes.substr(0, bytes.find_first_of("\r\n"));
  std::size_t best = 0;
  for (char sep : {',', ';', '\t'}) {
    const auto n = static_cast<std::size_t>(std::count(first.begin(), first.end(), sep));
    if (n > best) best = n, m_sep = sep;
  }
  std::vector<std::string> fields;
  std::size_t line = 0;
  while (nextRow(fields, line) && fields.size() == 1 && fields[0].empty()) {
  }
  if (fields.empty() || (fields.size() == 1 && fields[0].empty()))
    fail(0, "not a contacts CSV file: it is empty");
  header(fields, line);
  m_ownFile = bytes.substr(0, kOwnHeader.size()) == kOwnHeader;
  std::size_t nextProgress = kProgressStep;
  while (nextRow(fields, line)) {
    row(fields, line);
    if (m_progress && m_pos >= nextProgress) {
      m_progress(m_pos, m_bytes.size());
      nextProgress = m_pos + kProgressStep;
    }
  }
  if (m_progress) m_progress(m_bytes.size(), m_bytes.size());
  return std::move(m_report);
}

}  // namespace

ReadReport read(std::string_view bytes, std::string_view file, const Progress& progress) {
  Reader reader(file, progress);
  return reader.read(bytes);
}

}  // namespace exchange::csv
