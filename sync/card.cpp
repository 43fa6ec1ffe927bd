#include "sync/card.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "exchange/book_contacts.h"
#include "exchange/vcard.h"
#include "text/failure.h"
#include "text/text.h"

namespace carddav {
namespace {

using exchange::vcard::valueColon;

// The card's content lines, in the server's own bytes, joined as the exchange's reader joins
// them: a line kept from the server's card then holds, whole, the property the reader sees,
// and none spills into the next.
std::vector<std::string> unfolded(std::string_view card) {
  std::vector<std::string> lines;
  exchange::vcard::forEachContentLine(
      card, [&](std::string_view text, std::size_t, std::size_t) { lines.emplace_back(text); });
  return lines;
}

// The property's name and its group, both upper case, as the exchange's reader takes a
// line apart: the name ends at the first semicolon before the value, and the group is what
// comes before the name's last dot.
std::pair<std::string, std::string> nameOf(const std::string& line) {
  std::string name = line.substr(0, std::min(valueColon(line), line.find(';')));
  std::string group;
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) {
    group = name.substr(0, dot);
    name = name.substr(dot + 1);
  }
  for (std::string* s : {&name, &group})
    for (char& c : *s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return {name, group};
}

// The properties the book's fields are read from and written to: every one the exchange's
// reader takes a field from, so that a property of the server's card kept beside the
// book's own never overrides a field the book changed.
bool mapped(const std::string& name) {
  static constexpr std::array<std::string_view, 24> names = {
      "BEGIN",    "END",        "VERSION",   "UID",
      "PRODID",   "REV",        "N",         "FN",
      "NICKNAME", "CATEGORIES", "GENDER",    "X-GENDER",
      "SEX",      "X-SEX",      "BDAY",      "X-PHONEBOOK-BIRTHDAY",
      "X-ICQ",    "IMPP",       "ADR",       "LABEL",
      "EMAIL",    "TEL",        "X-ABLABEL", "X-PHONEBOOK-VERSION"};
  for (std::string_view n : names)
    if (name == n) return true;
  return false;
}

void appendFolded(std::string& out, const std::string& line) {
  // Folded at 75 bytes, never inside a UTF-8 sequence. A line of a server's card may hold
  // bytes that are no UTF-8 at all: a run of continuation bytes as long as the width is cut
  // where the width ends, so that every piece moves on.
  std::size_t at = 0;
  std::size_t width = 75;
  while (line.size() - at > width) {
    std::size_t cut = at + width;
    while (cut > at && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    if (cut == at) cut = at + width;
    out += line.substr(at, cut - at) + "\r\n ";
    at = cut;
    width = 74;
  }
  out += line.substr(at) + "\r\n";
}

std::string escapedValue(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == ',' || c == ';') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c != '\r') out += c;
  }
  return out;
}

}  // namespace

std::string uidOf(std::string_view card) {
  for (const std::string& line : unfolded(card)) {
    const auto [name, group] = nameOf(line);
    if (name != "UID") continue;
    const std::size_t colon = valueColon(line);
    if (colon == std::string::npos) continue;
    std::string v = line.substr(colon + 1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
    // A text value, escaped as cardFor writes it.
    return exchange::vcard::unescaped(v);
  }
  return {};
}

namespace {

// The first line of `lines` that holds the property `name`, or "".
std::string lineOf(const std::vector<std::string>& lines, std::string_view name) {
  for (const std::string& line : lines)
    if (nameOf(line).first == name) return line;
  return {};
}

// The card of `lines` (the writer's, some of them the server's own), with the properties
// of the server's card that the book has no field for before its end.
std::string cardWith(const std::vector<std::string>& lines, const std::vector<std::string>& theirs,
                     const std::string& uid) {
  std::string out;
  // Groups of the server's card that hold a number: their labels go with the number.
  std::vector<std::string> foreign;
  std::set<std::string> phoneGroups;
  for (const std::string& line : theirs) {
    const auto [name, group] = nameOf(line);
    if (name == "TEL" && !group.empty()) phoneGroups.insert(std::string(group));
  }
  // Only what stands inside the card is the card's: a byte-order mark or other bytes before
  // its BEGIN, or after its END, are no property of it.
  bool inside = false;
  for (const std::string& line : theirs) {
    if (line.empty()) continue;
    const auto [name, group] = nameOf(line);
    if (name == "BEGIN") inside = true;
    if (name == "END") inside = false;
    if (!inside || mapped(name) || valueColon(line) == std::string::npos) continue;
    if (!phoneGroups.contains(std::string(group))) foreign.push_back(line);
  }
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    if (line == "END:VCARD")
      for (const std::string& f : foreign) appendFolded(out, f);
    appendFolded(out, line);
    if (line.rfind("VERSION:", 0) == 0) appendFolded(out, "UID:" + escapedValue(uid));
  }
  return out;
}

// What the book reads of one line alone in a card: two lines that read alike tell the book
// the same.
std::string readAlone(const std::string& line) {
  return digestOf(contactOf("BEGIN:VCARD\r\nVERSION:3.0\r\n" + line + "\r\nEND:VCARD\r\n", ""));
}

}  // namespace

std::string cardFor(const exchange::Contact& contact, const std::string& uid,
                    std::string_view server) {
  const std::vector<std::string> mine =
      unfolded(exchange::vcard::write({contact}, exchange::vcard::Version::V3));
  const std::vector<std::string> theirs = unfolded(server);
  if (server.empty()) return cardWith(mine, theirs, uid);
  // Where the book holds what the server's card says, the server's own line stays, so that
  // a change of the group does not rewrite the rest of the card as this program writes it.
  // The book has no field for the display name: it is made of the names ("family first
  // patronymic", or the nick); while the book's names are those of the server's card, its
  // FN stays ("Пётр Чайковский" does not become "Чайковский Пётр Ильич"). A number or an
  // e-mail address that reads as the book's keeps the types and the preference the book has
  // no field for (an e-mail address's HOME, a number's VOICE beside its CELL), when the
  // server's card is of the same version as this one (a 4.0 line may not be a 3.0 one).
  const bool sameVersion = lineOf(theirs, "VERSION") == lineOf(mine, "VERSION");
  std::vector<std::string> kept = mine;
  const std::string theirFn = lineOf(theirs, "FN");
  const std::string wasFn = lineOf(
      unfolded(exchange::vcard::write({contactOf(server, "")}, exchange::vcard::Version::V3)),
      "FN");
  // The server's ungrouped numbers and addresses by what each tells the book, in their order:
  // each read once, so that a card of many numbers costs no more than twice its reading.
  std::map<std::pair<std::string, std::string>, std::deque<std::size_t>> theirsByReading;
  if (sameVersion)
    for (std::size_t i = 0; i < theirs.size(); ++i) {
      const auto [name, group] = nameOf(theirs[i]);
      if ((name == "TEL" || name == "EMAIL") && group.empty())
        theirsByReading[{std::string(name), readAlone(theirs[i])}].push_back(i);
    }
  for (std::string& line : kept) {
    const auto [name, group] = nameOf(line);
    if (name == "FN" && !theirFn.empty() && line == wasFn) line = theirFn;
    if ((name != "TEL" && name != "EMAIL") || !group.empty() || !sameVersion) continue;
    const auto same = theirsByReading.find({std::string(name), readAlone(line)});
    if (same == theirsByReading.end() || same->second.empty()) continue;
    line = theirs[same->second.front()];
    same->second.pop_front();
  }
  // The card must read back as the book's contact, or the next run would take it for a
  // change on the server; else it is the writer's alone.
  std::string out = cardWith(kept, theirs, uid);
  if (digestOf(contactOf(out, "")) == digestOf(contact)) return out;
  return cardWith(mine, theirs, uid);
}

std::string withMarkedDisplayName(std::string_view card, std::string_view mark) {
  std::string out;
  for (std::string line : unfolded(card)) {
    if (nameOf(line).first == "FN" && !line.ends_with(mark)) line += mark;
    appendFolded(out, line);
  }
  return out;
}

exchange::Contact contactOf(std::string_view card, const std::string& where) {
  exchange::ReadReport report = exchange::vcard::read(card, where);
  exchange::Contact c;
  if (!report.contacts.empty()) c = std::move(report.contacts.front());
  // A value may hold CR (quoted-printable or base64 encodes one): the writer makes every line
  // break "\n", so the contact holds "\n" from the start, and the card written for it
  // reads back as the same contact.
  const auto unixLines = [](std::string& v) {
    if (v.find('\r') == std::string::npos) return;
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (v[i] != '\r') {
        out += v[i];
      } else {
        out += '\n';
        if (i + 1 < v.size() && v[i + 1] == '\n') ++i;
      }
    }
    v = std::move(out);
  };
  for (std::string* v : {&c.group, &c.nick, &c.family, &c.name, &c.patronymic, &c.sex, &c.birthday,
                         &c.icq, &c.address})
    unixLines(*v);
  for (std::string& m : c.emails) unixLines(m);
  for (exchange::Phone& p : c.phones) {
    unixLines(p.number);
    unixLines(p.description);
  }
  exchange::fitToBook(c, where);
  c.line = 0;
  return c;
}

std::string digestOf(const exchange::Contact& c) {
  std::string s;
  const auto add = [&](std::string_view v) {
    s += v;
    s += '\x1f';
  };
  for (std::string_view v :
       {std::string_view(c.group), std::string_view(c.nick), std::string_view(c.family),
        std::string_view(c.name), std::string_view(c.patronymic), std::string_view(c.sex),
        std::string_view(c.birthday), std::string_view(c.icq), std::string_view(c.address)})
    add(v);
  for (const std::string& m : c.emails) add(m);
  s += '\x1e';
  for (const exchange::Phone& p : c.phones) {
    add(p.number);
    add(p.description);
  }
  // FNV-1a, 64 bits, twice over (forward and with another basis) for 128 bits.
  const auto fnv = [&](std::uint64_t h) {
    for (unsigned char ch : s) h = (h ^ ch) * 1099511628211ull;
    return h;
  };
  char hex[33];
  std::snprintf(hex, sizeof hex, "%016llx%016llx",
                static_cast<unsigned long long>(fnv(1469598103934665603ull)),
                static_cast<unsigned long long>(fnv(0x84222325cbf29ce4ull)));
  return hex;
}

std::string newUid() {
  std::array<unsigned char, 16> b{};
  std::random_device rd;
  for (auto& x : b) x = static_cast<unsigned char>(rd());
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  char s[37];
  std::snprintf(s, sizeof s, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12],
                b[13], b[14], b[15]);
  return s;
}

}  // namespace carddav
