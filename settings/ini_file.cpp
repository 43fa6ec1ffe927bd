#include "settings/ini_file.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings/cp1251.h"
#include "ui/failure.h"
#include "ui/text.h"

// The file is parsed as Windows-1251 bytes: every byte that gives a line its structure
// ("[", "]", "=", ";", blanks, quotes, CR, LF) is ASCII and Windows-1251 has one byte a
// character, so positions found in the bytes are positions of characters, and a write can
// splice new bytes into the old text while leaving every other line exactly as it was.
// Names and values are decoded to UTF-8 only to compare and to return them.
//
// Duplicates: all sections of a name are searched in file order and the first matching key
// wins, for reads and writes alike, so a write replaces the very line a read returns. A
// key found in none of them is added at the end of the first section of that name.
namespace settings {
namespace {

constexpr std::size_t kMaxValueChars = 2047;

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

struct Line {
  enum class Kind { Other, Section, Entry };
  Kind kind = Kind::Other;
  std::size_t begin = 0;  // first byte of the line
  std::size_t end = 0;    // end of its text, before the line end
  std::size_t next = 0;   // start of the next line (after "\n", or end of file)
  std::string_view name;  // section name or key, trimmed
  std::size_t valueBegin = 0;  // where the value's text starts (after "=" and its blanks)
  std::string_view value;      // the value, trimmed, quotes still on
};

// Splits the text into lines and classifies each. A line end is "\n" with an optional "\r"
// before it; a "\r" at the end of the text is left to the blanks.
std::vector<Line> parseLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    Line line;
    line.begin = pos;
    const std::size_t lf = text.find('\n', pos);
    line.next = lf == std::string_view::npos ? text.size() : lf + 1;
    line.end = lf == std::string_view::npos ? text.size() : lf;
    if (line.end > line.begin && lf != std::string_view::npos && text[line.end - 1] == '\r') {
      --line.end;
    }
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

Lookup find(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  const cp1251::Converter decode(cp1251::Converter::Direction::ToUtf8);
  Lookup found;
  bool inSection = false;
  bool inFirst = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (line.kind == Line::Kind::Section) {
      inSection = ui::text::equalsIgnoreCase(decode(line.name), section);
      inFirst = inSection && !found.firstSection;
      if (inFirst) {
        found.firstSection = i;
        found.lastOfFirstSection = i;
      }
    } else if (line.kind == Line::Kind::Entry && inSection) {
      if (inFirst) found.lastOfFirstSection = i;
      if (ui::text::equalsIgnoreCase(decode(line.name), key)) {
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
  const std::vector<Line> lines = parseLines(*text);
  const Lookup found = find(lines, section, key);
  if (!found.entry) return std::nullopt;
  std::string_view value = lines[*found.entry].value;
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  // One byte is one character in Windows-1251, so the cut can be made before decoding.
  return cp1251::toUtf8(value.substr(0, kMaxValueChars));
}

// Decimal with an optional sign, or hexadecimal after "0x", "0X" or "$"; the whole text
// must be the number and the number must fit an int.
std::optional<int> parseInteger(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (!s.empty() && s.front() == '$') {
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

// A value or name is one line of the file; a line break in it would start a new line
// that reads as something else, so the text is kept only up to the first one, which is
// also all that a later read would return.
std::string oneLine(std::string_view text) {
  return cp1251::fromUtf8(text.substr(0, text.find_first_of("\r\n")));
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Replaces the file with `text`: written to a temporary file in the same folder, synced,
// then renamed over the old one, so the file is always either the old one or the new
// one, whole. The old file's permissions carry over to the new one.
void replaceFile(const std::string& path, const std::string& target, const std::string& text,
                 const std::optional<struct stat>& old) {
  const auto fail = [&path]() { return ui::Failure("Unable to write to " + path); };
  const std::string folder = directoryOf(target);
  // Renaming needs only the folder to be writable, so a read-only file would be replaced
  // without a word; asking first keeps a read-only file what it is.
  if ((old && ::access(target.c_str(), W_OK) != 0) || ::access(folder.c_str(), W_OK) != 0) {
    throw fail();
  }

  const std::size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string tempName = folder + "/." + base + ".XXXXXX";
  const int fd = ::mkstemp(tempName.data());
  if (fd < 0) throw fail();

  bool ok = true;
  std::size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      ok = false;
    }
  }
  if (old) {
    ok = ok && ::fchmod(fd, old->st_mode & 07777) == 0;
    // Keeps the owner when a privileged user writes someone else's file; not essential.
    [[maybe_unused]] const int owned = ::fchown(fd, old->st_uid, old->st_gid);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ok && ::fchmod(fd, 0666 & ~mask) == 0;
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(tempName.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(tempName.c_str());
    throw fail();
  }
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

}  // namespace

IniFile::IniFile(std::string path) : m_path(std::move(path)) {}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  std::optional<std::string> value = rawValue(m_path, section, key);
  return value ? std::move(*value) : std::string(def);
}

int IniFile::readInteger(std::string_view section, std::string_view key, int def) const {
  const std::optional<std::string> value = rawValue(m_path, section, key);
  if (!value) return def;
  return parseInteger(*value).value_or(def);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
  return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(std::string_view section, std::string_view key,
                          std::string_view value) const {
  // A symbolic link stays a link: the file it points to is the one replaced.
  std::string target = m_path;
  struct stat st {};
  if (::lstat(m_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(m_path.c_str(), nullptr)) {
      target = real;
      ::free(real);
    }
  }

  bool missing = false;
  std::optional<std::string> old = readFile(target, missing);
  if (!old && !missing) throw ui::Failure("Unable to write to " + m_path);
  std::optional<struct stat> oldStat;
  if (old) {
    if (::stat(target.c_str(), &st) != 0) throw ui::Failure("Unable to write to " + m_path);
    oldStat = st;
  }

  const std::string text = old ? std::move(*old) : std::string();
  const std::vector<Line> lines = parseLines(text);
  const std::string newValue = oneLine(value);

  // New lines follow the file's own line ends; a new file gets "\n".
  const std::size_t firstLf = text.find('\n');
  const std::string eol = firstLf != std::string::npos && firstLf > 0 && text[firstLf - 1] == '\r'
                              ? "\r\n"
                              : "\n";

  const Lookup found = find(lines, section, key);
  std::string result;
  result.reserve(text.size() + key.size() + newValue.size() + section.size() + 8);
  if (found.entry) {
    const Line& line = lines[*found.entry];
    result.append(text, 0, line.valueBegin);
    result += newValue;
    result.append(text, line.end);
  } else {
    const std::string entry = oneLine(key) + "=" + newValue + eol;
    std::size_t at = text.size();
    std::string before;
    if (found.firstSection) {
      const Line& last = lines[found.lastOfFirstSection];
      at = last.next;
      if (last.next == last.end) before = eol;  // the last line of the file had no line end
    } else {
      if (!text.empty() && text.back() != '\n') before = eol;
      before += '[';
      before += oneLine(section);
      before += ']';
      before += eol;
    }
    result.append(text, 0, at);
    result += before;
    result += entry;
    result.append(text, at);
  }
  replaceFile(m_path, target, result, oldStat);
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int value) const {
  writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) const {
  writeString(section, key, value ? "1" : "0");
}

}  // namespace settings
