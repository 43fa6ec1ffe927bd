#include <algorithm>
#include <string>

#include "exchange/fields.h"
#include "exchange/vcard.h"
#include "text/text.h"

namespace exchange::vcard {
namespace {

constexpr std::size_t kFoldBytes = 75;

// Whether a text value escapes its semicolons; the backslash, the comma and the line
// break it always escapes (RFC 6350 wants a comma escaped in every value).
enum class Semicolon {
  // A property of one value in vCard 4.0: RFC 6350 lets it leave them as they are, and
  // readers show an escaped one there as a backslash and the semicolon.
  Kept,
  // A part of a compound value (N, ADR, GENDER), whose parts they separate, and every text
  // value of vCard 3.0, whose grammar (RFC 2426) has no bare semicolon in text.
  Escaped,
};

// A text value with the characters that separate values escaped, and each line break as
// "\n".
void appendEscaped(std::string& out, std::string_view s, Semicolon semicolon) {
  const bool escapeSemicolon = semicolon == Semicolon::Escaped;
  std::size_t run = 0;  // start of the bytes not yet appended
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c != '\\' && c != ',' && (c != ';' || !escapeSemicolon) && c != '\n' && c != '\r') continue;
    out.append(s.data() + run, i - run);
    out += '\\';
    if (c == '\r' || c == '\n') {
      out += 'n';
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
    run = i + 1;
  }
  out.append(s.data() + run, s.size() - run);
}

// A part of a compound value.
std::string escapedPart(std::string_view s) {
  std::string out;
  appendEscaped(out, s, Semicolon::Escaped);
  return out;
}

// A text as the path of a URI: every byte but letters, digits and "-._~" as %XX, so that
// no character of it needs a vCard escape.
std::string percentEncoded(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : s) {
    const auto b = static_cast<unsigned char>(ch);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '.' || b == '_' || b == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

// A parameter value in double quotes, with the caret escapes of RFC 6868 for the caret,
// the line break and the double quote.
std::string quotedParameter(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '^') {
      out += "^^";
    } else if (c == '"') {
      out += "^'";
    } else if (c == '\r' || c == '\n') {
      out += "^n";
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Appends one content line, folded so that no line is longer than 75 bytes (the
// continuation lines begin with a blank) and never inside a UTF-8 character.
void appendLine(std::string& out, std::string_view line) {
  std::size_t room = kFoldBytes;
  while (line.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && text::isContinuation(static_cast<unsigned char>(line[cut]))) --cut;
    out.append(line.substr(0, cut));
    out += "\r\n ";
    line.remove_prefix(cut);
    room = kFoldBytes - 1;
  }
  out.append(line);
  out += "\r\n";
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string formattedName(const Contact& c) {
  std::string fn;
  for (const std::string* part : {&c.family, &c.name, &c.patronymic})
    if (!part->empty()) fn += (fn.empty() ? "" : " ") + *part;
  return fn.empty() ? c.nick : fn;
}

void writeCard(std::string& out, const Contact& c, Version version) {
  const bool v4 = version == Version::V4;
  std::string line;
  // A property of one text value.
  const auto put = [&](std::string_view head, std::string_view text) {
    line.assign(head);
    appendEscaped(line, text, v4 ? Semicolon::Kept : Semicolon::Escaped);
    appendLine(out, line);
  };
  appendLine(out, "BEGIN:VCARD");
  appendLine(out, v4 ? "VERSION:4.0" : "VERSION:3.0");
  line.assign("PRODID:").append(kProductId);
  appendLine(out, line);
  appendLine(out, "N:" + escapedPart(c.family) + ";" + escapedPart(c.name) + ";" +
                      escapedPart(c.patronymic) + ";;");
  put("FN:", formattedName(c));
  // Written also when empty, so that reading the card back keeps an empty nick instead of
  // making one from the name.
  put("NICKNAME:", c.nick);
  if (!c.group.empty()) put("CATEGORIES:", c.group);
  if (!c.sex.empty()) {
    if (v4) {
      const std::string_view code = fields::sexCode(c.sex);
      if (!code.empty())
        appendLine(out, "GENDER:" + std::string(code));
      else
        appendLine(out, "GENDER:;" + escapedPart(c.sex));
    } else {
      const std::string_view word = fields::sexWord(c.sex);
      put("X-GENDER:", word.empty() ? std::string_view(c.sex) : word);
    }
  }
  if (!c.birthday.empty()) {
    std::string iso = fields::isoBirthday(c.birthday);
    if (iso.empty()) {
      // vCard 3.0 has no birthday that is text: BDAY is a date there, and readers refuse
      // the file for any other value.
      put(v4 ? "BDAY;VALUE=text:" : "X-PHONEBOOK-BIRTHDAY:", c.birthday);
    } else {
      if (v4) iso.erase(std::remove(iso.begin(), iso.end(), '-'), iso.end());
      appendLine(out, "BDAY:" + iso);
    }
  }
  if (!c.icq.empty()) {
    if (v4)
      appendLine(out, "IMPP:icq:" + percentEncoded(c.icq));
    else
      put("X-ICQ:", c.icq);
  }
  if (!c.address.empty()) {
    if (v4) {
      // A backslash in a parameter has no escape, and readers take "\n" there for a line
      // break (as RFC 6350 writes one): such an address goes in ADR alone.
      const bool label = c.address.find('\\') == std::string::npos;
      appendLine(out, "ADR" + (label ? ";LABEL=" + quotedParameter(c.address) : "") + ":;;" +
                          escapedPart(c.address) + ";;;;");
    } else {
      appendLine(out, "ADR:;;" + escapedPart(c.address) + ";;;;");
      put("LABEL:", c.address);
    }
  }
  for (const std::string& mail : c.emails) put(v4 ? "EMAIL:" : "EMAIL;TYPE=INTERNET:", mail);
  std::size_t item = 0;
  for (const Phone& p : c.phones) {
    const std::string_view type = fields::phoneType(p.description);
    if (p.description.empty()) {
      put("TEL:", p.number);
    } else if (!type.empty()) {
      put("TEL;TYPE=" + (v4 ? std::string(type) : upper(type)) + ":", p.number);
    } else {
      const std::string group = "item" + std::to_string(++item);
      put(group + ".TEL:", p.number);
      put(group + ".X-ABLabel:", p.description);
    }
  }
  appendLine(out, "END:VCARD");
}

}  // namespace

std::string write(const std::vector<Contact>& contacts, Version version) {
  std::string out;
  out.reserve(contacts.size() * 400);
  for (const Contact& c : contacts) writeCard(out, c, version);
  return out;
}

}  // namespace exchange::vcard
