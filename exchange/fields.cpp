/*
 * Converts single contact values between the book's notation and the forms used in exchanged
 * files: sex, birthdays, phone descriptions, addresses, nicks and line ends. The functions share
 * no state and work only on their arguments. Sex and birthday values that cannot be understood
 * come back unchanged from the functions that read into the book, while those that produce an
 * exchange form return an empty string, which lets the caller choose a fallback. Two further
 * functions remove characters that XML does not allow.
 */
#include "exchange/fields.h"

#include <array>
#include <cstdio>

#include "text/text.h"

namespace exchange::fields {
namespace {

bool isDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

// Expects digits only, so callers check with isDigits first; an empty string gives 0.
int number(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

// Year 0 stands for an unstated year and lets 29 February pass. Otherwise the leap rule decides:
// 29.02.2000 is real, 29.02.1900 is not.
bool realDay(int year, int month, int day) {
  static constexpr std::array<int, 12> kDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[static_cast<std::size_t>(month - 1)])
    return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return !(month == 2 && day == 29 && year != 0 && !leap);
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

std::string_view sexCode(std::string_view bookSex) {
  if (bookSex == kMale) return "M";
  if (bookSex == kFemale) return "F";
  if (bookSex == kUnstated) return "U";
  return "";
}

std::string_view sexWord(std::string_view bookSex) {
  if (bookSex == kMale) return "Male";
  if (bookSex == kFemale) return "Female";
  if (bookSex == kUnstated) return "Unknown";
  return "";
}

// Spaces and letter case are ignored for the comparison, but an unknown word is returned exactly
// as it came, so nothing is lost.
std::string bookSex(std::string_view value) {
  const std::string v = text::lower(trimmed(value));
  for (std::string_view m : {"m", "male", "man", "мужской", "муж", "м"})
    if (v == m) return std::string(kMale);
  for (std::string_view f : {"f", "female", "woman", "женский", "жен", "ж"})
    if (v == f) return std::string(kFemale);
  for (std::string_view u : {"u", "unknown", "unspecified", "не указан"})
    if (v == u) return std::string(kUnstated);
  return std::string(value);
}

// Accepts only the full ten-character form: "05.03.1990" gives "1990-03-05". A birthday without a
// year, such as "05.03", gives an empty string.
std::string isoBirthday(std::string_view t) {
  if (t.size() != 10 || t[2] != '.' || t[5] != '.') return "";
  const std::string_view d = t.substr(0, 2), m = t.substr(3, 2), y = t.substr(6, 4);
  if (!isDigits(d) || !isDigits(m) || !isDigits(y)) return "";
  if (!realDay(number(y), number(m), number(d))) return "";
  return std::string(y) + "-" + std::string(m) + "-" + std::string(d);
}

std::string bookBirthday(std::string_view value) {
  std::string_view v = value;
  // Cuts off a time of day: "19900305T000000" is read as "19900305". The fallbacks below still
  // return the whole value, time included.
  if (const std::size_t t = v.find('T'); t != std::string_view::npos && t >= 4) v = v.substr(0, t);
  std::string_view y, m, d;
  if (v.size() == 10 && v[4] == '-' && v[7] == '-') {
    y = v.substr(0, 4), m = v.substr(5, 2), d = v.substr(8, 2);
  } else if (v.size() == 8 && isDigits(v)) {
    y = v.substr(0, 4), m = v.substr(4, 2), d = v.substr(6, 2);
  } else if (v.size() == 6 && v.substr(0, 2) == "--") {
    // Forms without a year: "--0305" and "--03-05" both become "05.03", with y left empty.
    m = v.substr(2, 2), d = v.substr(4, 2);
  } else if (v.size() == 7 && v.substr(0, 2) == "--" && v[4] == '-') {
    m = v.substr(2, 2), d = v.substr(5, 2);
  } else {
    return std::string(value);
  }
  if ((!y.empty() && !isDigits(y)) || !isDigits(m) || !isDigits(d)) return std::string(value);
  if (!realDay(y.empty() ? 0 : number(y), number(m), number(d))) return std::string(value);
  std::string out;
  out.append(d).append(".").append(m);
  if (!y.empty()) out.append(".").append(y);
  return out;
}

// Month comes first: "3/5/1990" gives "1990-03-05", while "13/5/1990" gives an empty string
// because there is no month 13. The CSV reader then passes the raw value to bookBirthday.
std::string isoFromMonthDayYear(std::string_view value) {
  const std::string v = trimmed(value);
  // With no first slash, npos itself is passed on, as npos + 1 would wrap to 0 and search from the
  // start.
  const std::size_t a = v.find('/'), b = v.find('/', a == std::string::npos ? a : a + 1);
  if (a == std::string::npos || b == std::string::npos) return "";
  const std::string_view all(v);
  const std::string_view m = all.substr(0, a), d = all.substr(a + 1, b - a - 1),
                         y = all.substr(b + 1);
  // A third slash ends up in y and is refused here, by length or by the digit check.
  if (m.size() > 2 || d.size() > 2 || y.size() != 4 || !isDigits(m) || !isDigits(d) || !isDigits(y))
    return "";
  if (!realDay(number(y), number(m), number(d))) return "";
  const auto twoDigits = [](std::string_view s) {
    return s.size() == 1 ? "0" + std::string(s) : std::string(s);
  };
  return std::string(y) + "-" + twoDigits(m) + "-" + twoDigits(d);
}

std::string_view phoneType(std::string_view description) {
  for (std::string_view t : {"work", "home", "cell", "fax", "voice"})
    if (description == t) return t;
  return "";
}

// Fax wins over everything, then the first of work, home or cell, and voice only if none of these
// occurs: {"voice", "home", "mobile"} gives "home".
std::string descriptionFromTypes(const std::vector<std::string>& types) {
  std::string first;
  bool voice = false;
  for (const std::string& raw : types) {
    std::string t = text::lower(raw);
    // A fax is one whether it is at work or at home.
    if (t == "fax") return t;
    if (t == "mobile" || t == "x-mobile" || t == "iphone") t = "cell";
    if (first.empty() && (t == "work" || t == "home" || t == "cell")) first = std::move(t);
    if (t == "voice") voice = true;
  }
  if (!first.empty()) return first;
  return voice ? "voice" : "";
}

std::string plainLabel(std::string_view label) {
  // Unwrapped as often as it is wrapped, so that the word read never has the form itself.
  while (label.size() >= 8 && label.substr(0, 4) == "_$!<" &&
         label.substr(label.size() - 4) == ">!$_")
    label = label.substr(4, label.size() - 8);
  return std::string(label);
}

// Positions are 0 post box, 1 extended address, 2 street, 3 city, 4 region, 5 postal code, 6
// country; a shorter vector counts as having empty parts at the end. City "Berlin", region "BE"
// and code "10115" form the line "10115 Berlin, BE". If all parts are empty so is the result, and
// the CSV reader tries the next address.
std::string composeAddress(const std::vector<std::string>& parts) {
  const auto part = [&](std::size_t i) { return i < parts.size() ? parts[i] : std::string(); };
  std::vector<std::string> lines;
  for (std::size_t i : {0u, 1u, 2u})
    if (!part(i).empty()) lines.push_back(part(i));
  std::string town = part(5);
  if (!part(3).empty()) town.append(town.empty() ? "" : " ").append(part(3));
  if (!part(4).empty()) town += (town.empty() ? "" : ", ") + part(4);
  if (!town.empty()) lines.push_back(town);
  if (!part(6).empty()) lines.push_back(part(6));
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : "\n") + l;
  return out;
}

// Compacts the string in place: to never runs ahead of i, so no unread byte is overwritten. Unlike
// xmlSafe it does not check or repair UTF-8.
bool dropForbidden(std::string& text) {
  std::size_t to = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') continue;
    // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
    if (b == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      // Together with the loop's own step this passes all three bytes.
      i += 2;
      continue;
    }
    text[to++] = text[i];
  }
  const bool changed = to != text.size();
  text.resize(to);
  return changed;
}

// Call it once names, mails and phones are filled in, since they are tried in that order when
// formattedName is empty. With none of them the nick stays empty.
std::string madeNick(const Contact& c, std::string_view formattedName) {
  if (!formattedName.empty()) return std::string(formattedName);
  std::string nick;
  for (const std::string* part : {&c.name, &c.family})
    if (!part->empty()) nick += (nick.empty() ? "" : " ") + *part;
  if (nick.empty() && !c.emails.empty()) nick = c.emails.front();
  if (nick.empty() && !c.phones.empty()) nick = c.phones.front().number;
  return nick;
}

std::string unixLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // Takes the pair as one line end: "a\r\nb\rc" becomes "a\nb\nc".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string xmlSafe(std::string_view text) {
  // Most values are plain: no control character, no byte that could begin U+FFFE or U+FFFF
  // (0xEF), and whole UTF-8; they are returned as they are without a walk per character.
  bool plain = true;
  for (unsigned char b : text)
    if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0xEF) {
      plain = false;
      break;
    }
  // A 0xEF byte may also begin an allowed character, so such text is not refused, only sent
  // through the walk below.
  if (plain && text::isWellFormed(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const text::Char c = text::decode(text, i);
    if (!c.wellFormed) {
      // Malformed bytes leave a visible U+FFFD, whereas well-formed but forbidden characters match
      // neither branch and vanish.
      out += "\xEF\xBF\xBD";
    } else if (c.code == 0x9 || c.code == 0xA || c.code == 0xD ||
               (c.code >= 0x20 && c.code != 0xFFFE && c.code != 0xFFFF)) {
      out.append(text.substr(i, c.size));
    }
    i += c.size;
  }
  return out;
}

}  // namespace exchange::fields
