/*
 * Turns the bytes of a vCard file into contacts, warnings and counts in one forward pass. Reader
 * drops the byte-order mark and lets forEachContentLine join physical lines; logicalLine tracks
 * where cards begin and end and sends the lines between through parse and property. Values gather
 * in m_card and the fields beside it until END:VCARD, because group, address, nick and phone
 * labels can depend on several lines. endCard settles them, files the contact and resets the state
 * for the next card. Broken structure throws InputError, while a bad single value only adds a
 * warning.
 */
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "exchange/charset.h"
#include "exchange/fields.h"
#include "exchange/vcard.h"
#include "text/text.h"
#include "text/windows1251.h"

namespace exchange::vcard {
namespace {

// Bytes between two progress calls: 1,048,576, so a smaller file gets only the closing call in
// read().
constexpr std::size_t kProgressStep = 1 << 20;

bool equalsAscii(std::string_view s, std::string_view upperCase) {
  return text::sameAsciiName(s, upperCase);
}

bool startsWithAscii(std::string_view s, std::string_view upperCase) {
  return s.size() >= upperCase.size() && equalsAscii(s.substr(0, upperCase.size()), upperCase);
}

// Only a to z change; the bytes of multi-byte UTF-8 characters pass through, whatever the locale.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The value split at each `sep` that no backslash escapes, each part unescaped.
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Steps over the escaped character, so "a\;b;c" gives "a;b" and "c". Splitting has to come
    // before unescaping, after which an escaped separator looks like a real one.
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == sep) {
      parts.push_back(unescaped(s.substr(start, i - start)));
      start = i + 1;
    }
  }
  // The last part is added even when empty, so there is at least one element and callers can read
  // parts[0] or front() unchecked: "" gives one part, "a;" gives two.
  parts.push_back(unescaped(s.substr(start)));
  return parts;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Quoted-printable bytes decoded; a "=" that begins no escape stays as it is, and the
// first such one is given in `broken` ("=ZZ").
std::string fromQuotedPrintable(std::string_view s, std::string_view& broken) {
  std::string out;
  out.reserve(s.size());
  broken = {};
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the value, so a "=" among the last two bytes is kept. "=41"
    // gives 4 * 16 + 1 = 65, "A".
    if (s[i] == '=' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
      i += 2;
    } else {
      // This view points into `s` and lives only as long as the caller's bytes; near the end it
      // may be shorter than three characters.
      if (s[i] == '=' && broken.empty()) broken = s.substr(i, 3);
      out += s[i];
    }
  }
  return out;
}

int base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Base64 bytes decoded, blanks between them skipped; nothing when the text is no base64
// (another character, a lone last digit, digits after the padding).
std::optional<std::string> fromBase64(std::string_view s) {
  std::string out;
  out.reserve(s.size() / 4 * 3);
  unsigned bits = 0;
  int count = 0;
  bool padded = false;
  for (char c : s) {
    if (c == ' ' || c == '\t') continue;
    if (c == '=') {
      padded = true;
      continue;
    }
    const int d = base64Digit(c);
    if (d < 0 || padded) return std::nullopt;
    // Four digits of 6 bits make 24 bits, written as three bytes. "TWFu" is 19, 22, 5, 46 and
    // gives 77, 97, 110: "Man".
    bits = (bits << 6) | static_cast<unsigned>(d);
    if (++count == 4) {
      out += static_cast<char>((bits >> 16) & 0xFF);
      out += static_cast<char>((bits >> 8) & 0xFF);
      out += static_cast<char>(bits & 0xFF);
      bits = 0;
      count = 0;
    }
  }
  // One digit left over holds 6 bits, too few for a byte. Two hold 12, of which the upper 8 count;
  // three hold 18 and give two bytes. "TWE=" leaves three digits and ends as "Ma"; the padding
  // itself is not required.
  if (count == 1) return std::nullopt;
  if (count >= 2) out += static_cast<char>((bits >> (count == 2 ? 4 : 10)) & 0xFF);
  if (count == 3) out += static_cast<char>((bits >> 2) & 0xFF);
  return out;
}

// A URI's percent escapes undone; the text as it stands when they give no UTF-8 text.
std::string fromPercent(std::string_view s) {
  if (s.find('%') == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  // Escapes can spell out arbitrary bytes, so the result is checked: "%D0%90" becomes one Cyrillic
  // letter, while "%FF" alone is no UTF-8 and comes back undecoded.
  if (!text::isWellFormed(out)) return std::string(s);
  return out;
}

// A parameter value with the caret escapes of RFC 6868 undone.
std::string fromCaret(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '^' && i + 1 < s.size()) {
      const char next = s[i + 1];
      if (next == 'n' || next == 'N') {
        out += '\n', ++i;
        continue;
      }
      if (next == '\'') {
        out += '"', ++i;
        continue;
      }
      if (next == '^') {
        out += '^', ++i;
        continue;
      }
    }
    // A caret before another character or at the end stays: "a^nb^x" gives "a", a line break and
    // "b^x".
    out += s[i];
  }
  return out;
}

// One content line taken apart.
struct Property {
  std::string group;
  std::string name;  // in capitals
  std::vector<std::string> types;
  std::string encoding;  // in capitals; "" when none is named
  std::string charset;
  std::string valueType;  // VALUE=, in capitals
  std::string label;      // LABEL= (an address's own text)
  std::string serviceType;
  std::string omitYear;  // X-APPLE-OMIT-YEAR: the year a birthday has in place of none
  // Points into the content line given to logicalLine, so it is valid only during that call;
  // valueText copies the bytes.
  std::string_view raw;  // the value as the line holds it
  std::size_t line = 0;
};

// Tells a further line of base64 from the next property, whose ":" fails the test, as in
// "END:VCARD".
bool isBase64Text(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '/' || c == '=' || c == ' ' || c == '\t';
    if (!ok) return false;
  }
  return true;
}

// One pass over a vCard file: physical lines are joined into content lines (folding,
// quoted-printable soft breaks, 2.1 base64 runs), each line is taken apart and mapped to
// the card being read. Knows nothing of the book's limits; fitToBook applies them.
class Reader {
 public:
  Reader(std::string_view file, const Progress& progress) : m_file(file), m_progress(progress) {}

  // Meant for one call per Reader, since m_report is moved out at the end.
  ReadReport read(std::string_view bytes);

 private:
  [[noreturn]] void fail(std::size_t line, const std::string& what) const {
    throw InputError(placed(m_file, line, what));
  }
  void warn(std::size_t line, const std::string& what) {
    m_report.warnings.push_back(placed(m_file, line, what));
  }
  void logicalLine(std::string_view text, std::size_t line);
  // Takes `text` apart into m_property, whose strings keep their room from line to line.
  void parse(std::string_view text, std::size_t line);
  // The value of `p` as UTF-8 text, decoded as its parameters say.
  std::string valueText(const Property& p);
  // Bytes of `p` (its value or a parameter) as UTF-8 text, in its character set.
  std::string text(const Property& p, std::string bytes);
  void property(const Property& p);
  void endCard(std::size_t line);

  std::string_view m_file;
  const Progress& m_progress;
  CharsetDecoder m_decoder;
  ReadReport m_report;
  Property m_property;
  // Belongs to the file, not the card, so endCard leaves it alone: the Windows-1251 fallback is
  // reported once, at the first value that needs it.
  bool m_warnedNotUtf8 = false;

  // The card being read.
  bool m_inCard = false;
  std::size_t m_cardLine = 0;
  Contact m_card;
  // These flags tell a property that was seen but empty from one that was absent: an empty
  // NICKNAME sets m_hasNick, and endCard then makes up no nick.
  bool m_hasN = false;
  bool m_hasNick = false;
  bool m_hasGroup = false;
  bool m_hasAddress = false;
  bool m_hasBirthday = false;
  bool m_ownCard = false;  // written by this program (kProductId)
  std::vector<std::string> m_categories;
  std::string m_fn;
  std::string m_adrText;
  std::string m_label;
  std::size_t m_fnLine = 0;
  std::size_t m_adrLine = 0;
  std::size_t m_labelLine = 0;
  // Group prefix in capitals to the phone's position in m_card.phones. A position stays valid when
  // the vector grows, which a pointer would not.
  std::map<std::string, std::size_t> m_phoneOfGroup;
  struct Label {
    std::string group;
    std::string text;
    std::size_t line = 0;
  };
  // Held back until endCard, because a label may stand before the TEL it describes.
  std::vector<Label> m_labels;
};

void Reader::parse(std::string_view text, std::size_t line) {
  // The Property is reused, so each optional field must be emptied here; otherwise the CHARSET or
  // ENCODING of one line would still hold for the next.
  Property& p = m_property;
  p.group.clear();
  p.types.clear();
  p.encoding.clear();
  p.charset.clear();
  p.valueType.clear();
  p.label.clear();
  p.serviceType.clear();
  p.omitYear.clear();
  p.line = line;
  const std::size_t colon = valueColon(text);
  if (colon == std::string_view::npos) {
    std::string shown(text.substr(0, 40));
    fail(line, "a line without \":\" inside a card: \"" + text::wellFormed(shown) + "\"");
  }
  p.raw = text.substr(colon + 1);
  std::string_view head = text.substr(0, colon);
  const std::size_t semi = head.find(';');
  std::string_view name = head.substr(0, semi);
  // The last dot ends the group: "item1.TEL" gives group "ITEM1" and name "TEL". Capitals let a
  // label find its phone whatever the letter case.
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    p.group = upper(name.substr(0, dot));
    name.remove_prefix(dot + 1);
  }
  if (name.empty()) fail(line, "a line without a property name inside a card");
  p.name = upper(name);
  if (semi == std::string_view::npos) return;
  head.remove_prefix(semi + 1);
  // Each turn takes one parameter, up to the next ";" outside quotes. "TEL;TYPE=work,cell;PREF"
  // yields "TYPE=work,cell" and then "PREF", which has no "=" and so gets an empty key.
  while (true) {
    std::size_t end = 0;
    bool quoted = false;
    while (end < head.size() && (quoted || head[end] != ';')) {
      if (head[end] == '"') quoted = !quoted;
      ++end;
    }
    std::string_view param = head.substr(0, end);
    const std::size_t eq = param.find('=');
    const std::string key = upper(eq == std::string_view::npos ? "" : param.substr(0, eq));
    std::string_view value = eq == std::string_view::npos ? param : param.substr(eq + 1);
    std::vector<std::string> values;
    // A parameter's values are separated by commas outside quotes.
    std::size_t start = 0;
    quoted = false;
    // The index runs one past the end so that the last value is stored by the same branch.
    // `values` therefore has at least one element, even for "ENCODING=", and front() below can
    // rely on it.
    for (std::size_t i = 0; i <= value.size(); ++i) {
      if (i < value.size() && value[i] == '"') quoted = !quoted;
      if (i == value.size() || (value[i] == ',' && !quoted)) {
        std::string_view v = value.substr(start, i - start);
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        values.push_back(fromCaret(v));
        start = i + 1;
      }
    }
    if (key.empty()) {
      // vCard 2.1 names types and encodings bare.
      const std::string bare = upper(value);
      if (bare == "QUOTED-PRINTABLE" || bare == "BASE64" || bare == "8BIT" || bare == "7BIT")
        p.encoding = bare;
      else
        p.types.push_back(bare);
    } else if (key == "TYPE") {
      // A list of types may also be one quoted value, TYPE="voice,cell", as RFC 6350
      // writes it.
      for (const std::string& v : values)
        for (std::size_t from = 0;;) {
          // Commas outside quotes are already split above, so one found here was quoted. For the
          // last piece `comma` is npos, and substr cuts the huge count to what is left.
          const std::size_t comma = v.find(',', from);
          p.types.push_back(upper(std::string_view(v).substr(from, comma - from)));
          if (comma == std::string::npos) break;
          from = comma + 1;
        }
    } else if (key == "ENCODING") {
      p.encoding = upper(values.front());
    } else if (key == "CHARSET") {
      p.charset = values.front();
    } else if (key == "VALUE") {
      p.valueType = upper(values.front());
    } else if (key == "LABEL") {
      p.label = values.front();
    } else if (key == "X-SERVICE-TYPE") {
      p.serviceType = upper(values.front());
    } else if (key == "X-APPLE-OMIT-YEAR") {
      p.omitYear = values.front();
    }
    if (end >= head.size()) break;
    head.remove_prefix(end + 1);
  }
}

// Undoes the transfer encoding first and the character set second, because CHARSET describes the
// decoded bytes. Escapes such as "\n" and "\;" remain in the result, for the caller to undo with
// split or unescaped.
std::string Reader::valueText(const Property& p) {
  if (p.encoding == "QUOTED-PRINTABLE") {
    std::string_view broken;
    std::string bytes = fromQuotedPrintable(p.raw, broken);
    if (!broken.empty())
      warn(p.line, "the " + p.name + " value holds \"" + text::wellFormed(broken) +
                       "\", which is no quoted-printable escape; it is kept as it stands");
    return text(p, std::move(bytes));
  }
  if (p.encoding == "B" || p.encoding == "BASE64") {
    std::optional<std::string> bytes = fromBase64(p.raw);
    if (!bytes) {
      warn(p.line, "the " + p.name + " value is not base64 as its ENCODING says; it is left out");
      return "";
    }
    return text(p, std::move(*bytes));
  }
  // Reached without an encoding, and also for 7BIT, 8BIT or a name not handled above: the value is
  // taken byte for byte.
  return text(p, std::string(p.raw));
}

std::string Reader::text(const Property& p, std::string bytes) {
  std::string out;
  if (!p.charset.empty()) {
    // The named set is tried first. When it fails, the bytes are read as UTF-8 if well formed and
    // as Windows-1251 otherwise, so a wrong CHARSET costs a warning and not the value.
    if (std::optional<std::string> text = m_decoder.toUtf8(bytes, p.charset)) {
      out = std::move(*text);
    } else {
      warn(p.line, "the " + p.name + " value is not text in the character set \"" + p.charset +
                       "\"; read as " + (text::isWellFormed(bytes) ? "UTF-8" : "Windows-1251"));
    }
  }
  if (out.empty()) {
    if (text::isWellFormed(bytes)) {
      out = std::move(bytes);
    } else {
      if (!m_warnedNotUtf8) {
        warn(p.line,
             "values that name no character set and are not UTF-8 are read as Windows-1251");
        m_warnedNotUtf8 = true;
      }
      out = text::windows1251::toUtf8(bytes);
    }
  }
  // Left out before the value is read, so that what remains is what the book keeps.
  if (fields::dropForbidden(out)) {
    warn(p.line,
         "the " + p.name + " value holds control characters a book cannot hold; they are left out");
  }
  return out;
}

// For NICKNAME, CATEGORIES, ADR and the birthday the first occurrence wins and later ones are
// counted as unmapped; N, FN and the sex properties overwrite what came before.
void Reader::property(const Property& p) {
  const std::string& n = p.name;
  if (n == "VERSION") return;
  if (n == "PRODID") {
    // Holds for the whole card wherever PRODID stands in it, as the flag is read only in endCard.
    m_ownCard = p.raw == kProductId;
    return;
  }
  if (n == "X-ABLABEL") {
    m_labels.push_back({p.group, valueText(p), p.line});
    return;
  }
  const auto unmapped = [&] { ++m_report.unmapped[n]; };
  Contact::Lines& lines = m_card.lines;
  if (n == "N") {
    // Missing parts become empty: "A;B" sets family and name and clears the patronymic. Parts past
    // the third are not used.
    const std::vector<std::string> parts = split(valueText(p), ';');
    m_card.family = parts[0];
    m_card.name = parts.size() > 1 ? parts[1] : "";
    m_card.patronymic = parts.size() > 2 ? parts[2] : "";
    lines.family = lines.name = lines.patronymic = p.line;
    m_hasN = true;
  } else if (n == "FN") {
    m_fn = unescaped(valueText(p));
    m_fnLine = p.line;
  } else if (n == "NICKNAME") {
    if (m_hasNick) return unmapped();
    m_card.nick = split(valueText(p), ',').front();
    lines.nick = p.line;
    m_hasNick = true;
  } else if (n == "CATEGORIES") {
    if (m_hasGroup) return unmapped();
    m_categories = split(valueText(p), ',');
    lines.group = p.line;
    m_hasGroup = true;
  } else if (n == "GENDER") {
    const std::vector<std::string> parts = split(valueText(p), ';');
    const std::string code = upper(parts[0]);
    const std::string identity = parts.size() > 1 ? parts[1] : "";
    // The first part decides when it is M, F or U or stands alone; for "O;text" the sex is taken
    // from "text".
    if (code == "M" || code == "F" || code == "U" || identity.empty())
      m_card.sex = fields::bookSex(parts[0]);
    else
      m_card.sex = fields::bookSex(identity);
    lines.sex = p.line;
  } else if (n == "X-GENDER" || n == "X-SEX") {
    m_card.sex = fields::bookSex(unescaped(valueText(p)));
    lines.sex = p.line;
  } else if (n == "BDAY" || n == "X-PHONEBOOK-BIRTHDAY") {
    if (m_hasBirthday) return unmapped();
    const std::string v = unescaped(valueText(p));
    // A text birthday skips bookBirthday, which would turn a book text such as "19800315" into a
    // date and so change what the book held.
    if (n == "X-PHONEBOOK-BIRTHDAY" || p.valueType == "TEXT") {
      m_card.birthday = v;
    } else {
      // With an omitted year of 2000, "2000-03-15" becomes "15.03.2000"; the part from position 6
      // equals the parameter, and cutting to 5 characters leaves "15.03".
      m_card.birthday = fields::bookBirthday(v);
      // A day without a year, as the address books of one maker write it: the year is the
      // one the parameter names.
      if (!p.omitYear.empty() && m_card.birthday.size() == 10 &&
          m_card.birthday.substr(6) == p.omitYear)
        m_card.birthday.resize(5);
    }
    lines.birthday = p.line;
    m_hasBirthday = true;
  } else if (n == "X-ICQ" || n == "IMPP") {
    std::string v = unescaped(valueText(p));
    if (n == "IMPP") {
      const std::size_t colon = v.find(':');
      // Either the scheme or the service parameter marks the value as ICQ; what follows the first
      // colon is the number, so "icq:12345" gives "12345".
      const bool icq = startsWithAscii(v, "ICQ:") || p.serviceType == "ICQ";
      if (!icq || colon == std::string::npos) return unmapped();
      v = fromPercent(std::string_view(v).substr(colon + 1));
      // valueText has already dropped such characters, but a percent escape such as "%01" can
      // bring one back.
      if (fields::dropForbidden(v))
        warn(p.line,
             "the " + n + " value holds control characters a book cannot hold; they are left out");
    }
    // The first value that is not empty wins, whichever of the two properties gave it; an empty
    // one does not block a later one.
    if (!m_card.icq.empty()) return unmapped();
    m_card.icq = v;
    lines.icq = p.line;
  } else if (n == "ADR") {
    if (m_hasAddress) return unmapped();
    m_hasAddress = true;
    m_adrText = fields::composeAddress(split(valueText(p), ';'));
    // The address's own text, escaped as a text value (RFC 6350 writes its line breaks
    // "\n") within the caret escapes of a parameter.
    if (!p.label.empty()) m_label = unescaped(text(p, p.label));
    m_adrLine = m_labelLine = p.line;
  } else if (n == "LABEL") {
    if (!m_label.empty()) return unmapped();
    m_label = unescaped(valueText(p));
    m_labelLine = p.line;
  } else if (n == "EMAIL") {
    std::string v = unescaped(valueText(p));
    // An empty address adds nothing to either list, which keeps `emails` and `lines.emails`
    // matched by position.
    if (v.empty()) return;
    m_card.emails.push_back(std::move(v));
    lines.emails.push_back(p.line);
  } else if (n == "TEL") {
    std::string v = unescaped(valueText(p));
    while (startsWithAscii(v, "TEL:")) v.erase(0, 4);
    if (v.empty()) return;
    // Stored before push_back, so size() is the position the new phone will get. A second TEL in
    // the same group takes over the entry, and the label goes to it.
    if (!p.group.empty()) m_phoneOfGroup[p.group] = m_card.phones.size();
    m_card.phones.push_back({std::move(v), fields::descriptionFromTypes(p.types)});
    lines.phones.emplace_back(p.line, p.line);
  } else {
    unmapped();
  }
}

// The order matters: labels need all phones of the card, and the name must be filled from FN
// before madeNick reads m_card. The test for an empty contact comes after both.
void Reader::endCard(std::size_t) {
  Contact::Lines& lines = m_card.lines;
  // The first category that is the user's own: the web address book of one maker gives
  // every contact its system group "myContacts" (and "starred" to the starred ones).
  for (std::string& category : m_categories)
    if (m_ownCard || (category != "myContacts" && category != "starred")) {
      m_card.group = std::move(category);
      break;
    }
  for (const Label& label : m_labels) {
    const auto it = m_phoneOfGroup.find(label.group);
    // A label can belong to a property other than a phone; without a phone in its group it is only
    // counted.
    if (label.group.empty() || it == m_phoneOfGroup.end()) {
      ++m_report.unmapped["X-ABLABEL"];
      continue;
    }
    // The label replaces the description made from the TYPE parameters, and its line replaces the
    // one noted for it.
    m_card.phones[it->second].description = fields::plainLabel(unescaped(label.text));
    lines.phones[it->second].second = label.line;
  }
  // An address text written out in the card is preferred; the one composed from the ADR parts
  // serves only when there is none.
  m_card.address = fields::unixLines(m_label.empty() ? m_adrText : m_label);
  lines.address = m_label.empty() ? m_adrLine : m_labelLine;
  // A card with an N line keeps its name fields even when they are empty, and FN then serves only
  // the nick.
  if (!m_hasN && !m_fn.empty()) {
    m_card.name = m_fn;
    lines.name = m_fnLine;
  }
  if (!m_hasNick) {
    m_card.nick = fields::madeNick(m_card, m_fn);
    // The line of what the nick was made from, as madeNick chooses it.
    if (!m_fn.empty())
      lines.nick = m_fnLine;
    else if (!m_card.name.empty() || !m_card.family.empty())
      lines.nick = lines.name;
    else if (!m_card.emails.empty())
      lines.nick = lines.emails.front();
    else if (!m_card.phones.empty())
      lines.nick = lines.phones.front().first;
  }
  // Counted before the test for emptiness, so skipped cards are included and 0 means that no card
  // was completed.
  ++m_report.read;
  m_card.line = m_cardLine;
  if (m_card.empty())
    m_report.emptySkipped.push_back(m_cardLine);
  else
    m_report.contacts.push_back(std::move(m_card));
  // The contact may have been moved from, so a fresh one is assigned. A new per-card member must
  // be reset here as well, or its value carries over into the next card.
  m_card = Contact();
  m_inCard = false;
  m_hasN = m_hasNick = m_hasGroup = m_hasAddress = m_hasBirthday = m_ownCard = false;
  m_categories.clear();
  m_fn.clear();
  m_adrText.clear();
  m_label.clear();
  m_fnLine = m_adrLine = m_labelLine = 0;
  m_phoneOfGroup.clear();
  m_labels.clear();
}

void Reader::logicalLine(std::string_view text, std::size_t line) {
  // BEGIN and END are compared without the blanks some writers leave after them.
  std::string_view bare = text;
  while (!bare.empty() && (bare.back() == ' ' || bare.back() == '\t')) bare.remove_suffix(1);
  // Outside a card only BEGIN:VCARD is accepted; inside one, each line other than BEGIN and END
  // must be a property.
  if (!m_inCard) {
    if (!equalsAscii(bare, "BEGIN:VCARD")) {
      const std::string shown = text::wellFormed(std::string(text.substr(0, 40)));
      fail(line, m_report.read == 0
                     ? "not a vCard file: it does not begin with BEGIN:VCARD"
                     : "\"" + shown + "\" after the end of a card; expected BEGIN:VCARD");
    }
    m_inCard = true;
    m_cardLine = line;
    return;
  }
  if (equalsAscii(bare, "END:VCARD")) return endCard(line);
  if (equalsAscii(bare, "BEGIN:VCARD"))
    fail(line, "a card begins inside the card of line " + std::to_string(m_cardLine) +
                   ", which has no END:VCARD");
  parse(text, line);
  property(m_property);
}

ReadReport Reader::read(std::string_view bytes) {
  // Declared at this level because `bytes`, and the views cut from it, point into it until the
  // reading ends.
  std::string converted;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    bytes.remove_prefix(3);
  } else if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
    std::optional<std::string> text = m_decoder.toUtf8(bytes, "UTF-16");
    if (!text) fail(0, "the file begins as UTF-16 text but is not");
    converted = std::move(*text);
    // A mark left by the conversion would keep the first line from matching BEGIN:VCARD.
    if (converted.substr(0, 3) == "\xEF\xBB\xBF") converted.erase(0, 3);
    bytes = converted;
  }
  std::size_t nextProgress = kProgressStep;
  forEachContentLine(bytes, [&](std::string_view text, std::size_t line, std::size_t end) {
    if (m_progress && end >= nextProgress) {
      m_progress(end, bytes.size());
      // Counted from `end` and not from the old mark, so one long line that passes several steps
      // causes a single call.
      nextProgress = end + kProgressStep;
    }
    logicalLine(text, line);
  });
  if (m_inCard)
    fail(m_cardLine, "the card that begins here has no END:VCARD: the file ends inside it");
  if (m_report.read == 0) fail(0, "not a vCard file: it holds no card");
  if (m_progress) m_progress(bytes.size(), bytes.size());
  return std::move(m_report);
}

}  // namespace

ReadReport read(std::string_view bytes, std::string_view file, const Progress& progress) {
  Reader reader(file, progress);
  return reader.read(bytes);
}

bool looksLikeVcard(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
    CharsetDecoder decoder;
    // Only the start is decoded, not a whole large file; UTF-16 units take two bytes, so the limit
    // is kept even.
    const std::string_view head = bytes.substr(0, 64 & ~std::size_t{1});
    const std::optional<std::string> text = decoder.toUtf8(head, "UTF-16");
    // The decoded text is UTF-8 and cannot enter this branch again; the second call skips a
    // remaining mark and the blanks.
    return text && looksLikeVcard(*text);
  }
  while (!bytes.empty() && (bytes.front() == '\r' || bytes.front() == '\n' ||
                            bytes.front() == ' ' || bytes.front() == '\t'))
    bytes.remove_prefix(1);
  return startsWithAscii(bytes, "BEGIN:VCARD");
}

std::size_t valueColon(std::string_view line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // In "ADR;LABEL="a: b":;;c" the colon after "a" is inside quotes and passed over; the one
    // after the closing quote is returned.
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) return i;
  }
  return std::string_view::npos;
}

void forEachContentLine(std::string_view bytes, const ContentLine& each) {
  // A line is handed on only when the next one proves not to continue it, and the last one after
  // the loop. The buffer is reused, so `each` must not keep the view it gets.
  std::string logical;
  std::size_t logicalStart = 0;
  std::size_t logicalEnd = 0;
  bool have = false;
  bool quotedPrintable = false;
  bool base64 = false;
  std::size_t lineNo = 0;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = pos;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    std::string_view text = bytes.substr(pos, end - pos);
    pos = end;
    // Testing CR and then LF takes CRLF as one line end, so the line numbers in messages match the
    // file.
    if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    ++lineNo;
    // Tested before blank lines and folds, because after a soft break the next line belongs to the
    // value whole, its leading blank included.
    if (have && quotedPrintable && !logical.empty() && logical.back() == '=') {
      // A soft line break of quoted-printable: the value goes on in the next line.
      logical.pop_back();
      logical.append(text);
      logicalEnd = pos;
      continue;
    }
    // Ends a base64 run but does not hand on the gathered line, so a folded line after the blank
    // one still joins it.
    if (text.empty()) {
      base64 = false;
      continue;
    }
    if (have && (text.front() == ' ' || text.front() == '\t')) {
      logical.append(text.substr(1));
      logicalEnd = pos;
      continue;
    }
    if (have && base64 && isBase64Text(text)) {
      logical.append(text);
      logicalEnd = pos;
      continue;
    }
    if (have) each(logical, logicalStart, logicalEnd);
    logical.assign(text);
    logicalStart = lineNo;
    logicalEnd = pos;
    have = true;
    // Only parameters name an encoding: a line with none before its value has no ";".
    const std::size_t colon = valueColon(text);
    const std::string_view head = text.substr(0, colon == std::string_view::npos ? 0 : colon);
    quotedPrintable = base64 = false;
    if (head.find(';') != std::string_view::npos) {
      // A plain search finds both "ENCODING=BASE64" and the bare "BASE64". "ENCODING=b" does not
      // match, so such a value goes on only by folding.
      const std::string h = upper(head);
      quotedPrintable = h.find("QUOTED-PRINTABLE") != std::string::npos;
      base64 = h.find("BASE64") != std::string::npos;
    }
  }
  if (have) each(logical, logicalStart, logicalEnd);
}

std::string unescaped(std::string_view s) {
  if (s.find('\\') == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end has no character to stand for and is kept.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    // Advancing here consumes the escaped character, so two backslashes followed by "n" give one
    // backslash and "n", not a line break.
    const char next = s[++i];
    out += (next == 'n' || next == 'N') ? '\n' : next;
  }
  return out;
}

}  // namespace exchange::vcard
