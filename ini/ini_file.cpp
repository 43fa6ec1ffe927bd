#include "ini/ini_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <optional>
#include <utility>
#include <vector>

#include "store/safe_file.h"
#include "text/failure.h"
#include "text/text.h"
#include "text/windows1251.h"

// The file is parsed as bytes: every byte that gives a line its structure ("[", "]", "=",
// ";", blanks, quotes, CR, LF) is ASCII, in Windows-1251 and in UTF-8 alike, so a write can
// splice new bytes into the old text while leaving every other line exactly as it was.
// Names and values are decoded to UTF-8 only to compare and to return them.
//
// Encoding: a file is Windows-1251 unless it begins with the UTF-8 byte-order mark, in
// which case it is UTF-8. A write keeps the file's encoding as long as the new text fits
// it; a text that Windows-1251 cannot hold ("Café", "Müller") turns the whole file into
// UTF-8 with the mark, instead of storing "?" in its place. Files stay Windows-1251 for
// as long as they can, so that other tools and older versions read them as before.
//
// Line ends: "\r\n", "\n" or a lone "\r"; new lines follow the file's first line end.
//
// Duplicates: all sections of a name are searched in file order and the first matching key
// wins, for reads and writes alike, so a write replaces the very line a read returns. A
// key found in none of them is added at the end of the first section of that name.
namespace ini {
namespace {

namespace windows1251 = text::windows1251;

constexpr std::size_t kMaxValueChars = 2047;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

enum class Encoding { Cp1251, Utf8 };

Encoding encodingOf(std::string_view text) {
  return text.substr(0, kUtf8Mark.size()) == kUtf8Mark ? Encoding::Utf8 : Encoding::Cp1251;
}

// Where the text of the file starts: after the mark, if any.
std::size_t textStart(Encoding encoding) {
  return encoding == Encoding::Utf8 ? kUtf8Mark.size() : 0;
}

// File bytes to UTF-8 text, and back, in the file's encoding. A UTF-8 file's bytes that do
// not belong to a well-formed character read as U+FFFD; in a Windows-1251 file, the
// undefined byte and whatever text the code page lacks become "?".
class Codec {
 public:
  explicit Codec(Encoding encoding) : m_encoding(encoding) {}
  std::string decode(std::string_view bytes) const {
    return m_encoding == Encoding::Utf8 ? text::wellFormed(bytes) : windows1251::toUtf8(bytes);
  }
  std::string encode(std::string_view text) const {
    return m_encoding == Encoding::Utf8 ? text::wellFormed(text) : windows1251::fromUtf8(text);
  }

 private:
  Encoding m_encoding;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

struct Line {
  enum class Kind { Other, Section, Entry };
  Kind kind = Kind::Other;
  std::size_t begin = 0;       // first byte of the line
  std::size_t end = 0;         // end of its text, before the line end
  std::size_t next = 0;        // start of the next line (after "\n", or end of file)
  std::string_view name;       // section name or key, trimmed
  std::size_t valueBegin = 0;  // where the value's text starts (after "=" and its blanks)
  std::string_view value;      // the value, trimmed, quotes still on
};

// Splits the text from `start` on into lines and classifies each. A line ends at "\r\n",
// "\n" or a lone "\r".
std::vector<Line> parseLines(std::string_view text, std::size_t start) {
  std::vector<Line> lines;
  std::size_t pos = start;
  while (pos < text.size()) {
    Line line;
    line.begin = pos;
    const std::size_t eol = text.find_first_of("\r\n", pos);
    line.end = eol == std::string_view::npos ? text.size() : eol;
    line.next = eol == std::string_view::npos                                         ? text.size()
                : text[eol] == '\r' && eol + 1 < text.size() && text[eol + 1] == '\n' ? eol + 2
                                                                                      : eol + 1;
    pos = line.next;

    const std::string_view body = text.substr(line.begin, line.end - line.begin);
    const std::string_view trimmed = trim(body);
    if (trimmed.empty() || trimmed.front() == ';') {
      // blank line or comment
    } else if (trimmed.front() == '[') {
      const std::size_t close = trimmed.find(']');
      if (close != std::string_view::npos) {
        line.kind = Line::Kind::Section;
        line.name = trim(trimmed.substr(1, close - 1));
      }
    } else if (const std::size_t eq = body.find('='); eq != std::string_view::npos) {
      line.name = trim(body.substr(0, eq));
      if (!line.name.empty()) {
        line.kind = Line::Kind::Entry;
        std::size_t v = eq + 1;
        while (v < body.size() && isBlank(body[v])) ++v;
        line.valueBegin = line.begin + v;
        line.value = trim(body.substr(v));
      }
    }
    lines.push_back(line);
  }
  return lines;
}

// Where a key stands in the parsed file, found by the rules of the comment at the top.
struct Lookup {
  std::optional<std::size_t> entry;         // the line of the key
  std::optional<std::size_t> firstSection;  // the header of the first section of the name
  std::size_t lastOfFirstSection = 0;       // its last entry line (the header when none)
};

Lookup find(const std::vector<Line>& lines, const Codec& codec, std::string_view section,
            std::string_view key) {
  const auto decode = [&codec](std::string_view bytes) { return codec.decode(bytes); };
  Lookup found;
  bool inSection = false;
  bool inFirst = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (line.kind == Line::Kind::Section) {
      inSection = text::equalsIgnoreCase(decode(line.name), section);
      inFirst = inSection && !found.firstSection;
      if (inFirst) {
        found.firstSection = i;
        found.lastOfFirstSection = i;
      }
    } else if (line.kind == Line::Kind::Entry && inSection) {
      if (inFirst) found.lastOfFirstSection = i;
      if (text::equalsIgnoreCase(decode(line.name), key)) {
        found.entry = i;
        return found;
      }
    }
  }
  return found;
}

// The whole file, or nothing when it cannot be read. `missing` tells a file that does not
// exist (which a write may create) from one that exists but cannot be read.
std::optional<std::string> readFile(const std::string& path, bool& missing) {
  missing = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    missing = errno == ENOENT;
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return text;
}

std::optional<std::string> readFile(const std::string& path) {
  bool missing = false;
  return readFile(path, missing);
}

std::optional<std::string> rawValue(const std::string& path, std::string_view section,
                                    std::string_view key) {
  const std::optional<std::string> text = readFile(path);
  if (!text) return std::nullopt;
  const Encoding encoding = encodingOf(*text);
  const Codec codec(encoding);
  const std::vector<Line> lines = parseLines(*text, textStart(encoding));
  const Lookup found = find(lines, codec, section, key);
  if (!found.entry) return std::nullopt;
  std::string_view value = lines[*found.entry].value;
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  if (encoding == Encoding::Utf8) return text::cut(codec.decode(value), kMaxValueChars);
  // One byte is one character in Windows-1251, so the cut can be made before decoding.
  return codec.decode(value.substr(0, kMaxValueChars));
}

// A value or name is one line of the file; a line break in it would start a new line
// that reads as something else, so the text is kept only up to the first one, which is
// also all that a later read would return.
std::string_view oneLine(std::string_view text) {
  return text.substr(0, text.find_first_of("\r\n"));
}

// The file's own line end (its first one); "\n" for a file that has none yet.
std::string lineEndOf(std::string_view text, std::size_t start) {
  const std::size_t at = text.find_first_of("\r\n", start);
  if (at == std::string_view::npos || text[at] == '\n') return "\n";
  return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
}

}  // namespace

std::optional<int> parseInteger(std::string_view s, IntegerDigits digits) {
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  const bool hex = digits == IntegerDigits::DecimalOrHex;
  int base = 10;
  if (hex && s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (hex && !s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  }
  if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
  long long magnitude = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  const long long value = negative ? -magnitude : magnitude;
  if (value < INT_MIN || value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

IniFile::IniFile(std::string path) : m_path(std::move(path)) {}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  std::optional<std::string> value = rawValue(m_path, section, key);
  return value ? std::move(*value) : std::string(def);
}

int IniFile::readInteger(std::string_view section, std::string_view key, int def) const {
  const std::optional<std::string> value = rawValue(m_path, section, key);
  if (!value) return def;
  return parseInteger(*value, IntegerDigits::DecimalOrHex).value_or(def);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
  return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(std::string_view section, std::string_view key,
                          std::string_view value) const {
  // Read through a symbolic link, as the write goes through it (the link stays a link).
  bool missing = false;
  std::optional<std::string> old = readFile(m_path, missing);
  if (!old && !missing) throw text::Failure("Unable to write to " + m_path);
  std::string text = old ? *old : std::string();

  const std::string_view sectionLine = oneLine(section);
  const std::string_view keyLine = oneLine(key);
  const std::string_view valueLine = oneLine(value);
  Encoding encoding = encodingOf(text);
  if (encoding == Encoding::Cp1251 &&
      !(windows1251::fits(valueLine) && windows1251::fits(keyLine) &&
        windows1251::fits(sectionLine))) {
    // The mark is followed by a line end of its own, so a reader that does not know the
    // mark sees it as a line of junk and still finds the first section on the next line.
    const std::string eol = lineEndOf(text, 0);
    text = std::string(kUtf8Mark) + eol + windows1251::toUtf8(text);
    encoding = Encoding::Utf8;
  }
  const std::size_t start = textStart(encoding);
  const Codec codec(encoding);
  const std::vector<Line> lines = parseLines(text, start);
  const std::string newValue = codec.encode(valueLine);
  const std::string eol = lineEndOf(text, start);

  const Lookup found = find(lines, codec, section, key);
  std::string result;
  result.reserve(text.size() + key.size() + newValue.size() + section.size() + 8);
  if (found.entry) {
    const Line& line = lines[*found.entry];
    result.append(text, 0, line.valueBegin);
    result += newValue;
    result.append(text, line.end);
  } else {
    const std::string entry = codec.encode(keyLine) + "=" + newValue + eol;
    std::size_t at = text.size();
    std::string before;
    if (found.firstSection) {
      const Line& last = lines[found.lastOfFirstSection];
      at = last.next;
      if (last.next == last.end) before = eol;  // the last line of the file had no line end
    } else {
      if (text.size() > start && text.back() != '\n' && text.back() != '\r') before = eol;
      before += '[';
      before += codec.encode(sectionLine);
      before += ']';
      before += eol;
    }
    result.append(text, 0, at);
    result += before;
    result += entry;
    result.append(text, at);
  }
  try {
    // A value written as it stands leaves the bytes as they are; the file is not replaced
    // (nor flushed to disk) then, but the write still fails where a write would.
    if (old && result == *old)
      store::confirmReplaceable(m_path);
    else
      store::replaceFileContent(m_path, result);
  } catch (const store::FolderFlushFailure&) {
    throw;  // the new file is in place; the text tells what failed
  } catch (const text::Failure&) {
    throw text::Failure("Unable to write to " + m_path);
  }
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int value) const {
  writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) const {
  writeString(section, key, value ? "1" : "0");
}

}  // namespace ini
