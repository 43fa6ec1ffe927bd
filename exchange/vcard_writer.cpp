#include <algorithm>
#include <string>

#include "exchange/fields.h"
#include "exchange/vcard.h"
#include "text/text.h"

namespace exchange::vcard {
namespace {

constexpr std::size_t kFoldBytes = 75;

// A text value with the characters that separate values escaped, and each line break as
// "\n".
void appendEscaped(std::string& out, std::string_view s) {
  std::size_t run = 0;  // start of the bytes not yet appended
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c != '\\' && c != ',' && c != ';' && c != '\n' && c != '\r') continue;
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

std::string escaped(std::string_view s) {
  std::string out;
  appendEscaped(out, s);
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
  const auto put = [&](std::string_view head, std::string_view text) {
    line.assign(head);
    appendEscaped(line, text);
    appendLine(out, line);
  };
  appendLine(out, "BEGIN:VCARD");
  appendLine(out, v4 ? "VERSION:4.0" : "VERSION:3.0");
  appendLine(out,
             "N:" + escaped(c.family) + ";" + escaped(c.name) + ";" + escaped(c.patronymic) + ";;");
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
        put("GENDER:;", c.sex);
    } else {
      const std::string_view word = fields::sexWord(c.sex);
      put("X-GENDER:", word.empty() ? std::string_view(c.sex) : word);
    }
  }
  if (!c.birthday.empty()) {
    std::string iso = fields::isoBirthday(c.birthday);
    if (iso.empty()) {
      put("BDAY;VALUE=text:", c.birthday);
    } else {
      if (v4) iso.erase(std::remove(iso.begin(), iso.end(), '-'), iso.end());
      appendLine(out, "BDAY:" + iso);
    }
  }
  if (!c.icq.empty()) put(v4 ? "IMPP:icq:" : "X-ICQ:", c.icq);
  if (!c.address.empty()) {
    if (v4) {
      appendLine(out,
                 "ADR;LABEL=" + quotedParameter(c.address) + ":;;" + escaped(c.address) + ";;;;");
    } else {
      appendLine(out, "ADR:;;" + escaped(c.address) + ";;;;");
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
