// The INI reader and writer on any file: a written value reads back as the INI rules say
// it must, every other line stays byte for byte, other keys read as before, and nothing is
// left beside the file.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "ini/ini_file.h"
#include "tests/fuzz/fuzz_support.h"
#include "text/failure.h"
#include "text/text.h"
#include "text/windows1251.h"

using fuzz_support::check;
namespace windows1251 = text::windows1251;

namespace {

constexpr std::string_view kMark = "\xEF\xBB\xBF";
constexpr std::string_view kUnread = "\x01unread";

// Names the fuzzer builds from a small alphabet: letters and digits, Latin and Cyrillic,
// as the program's own section and key names are.
std::string name(FuzzedDataProvider& in) {
  static const char* const kParts[] = {"S", "s", "SETTING", "setting", "k", "K", "chOntop",
                                       "a", "1", "Все",     "ВСЕ",     "ё", "Ё", "_"};
  std::string s = kParts[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kParts) - 1)];
  while (in.ConsumeBool() && s.size() < 12)
    s += kParts[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kParts) - 1)];
  return s;
}

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// What a read must give after `value` was written: one line of it, without the blanks
// around it and one pair of quotes, well-formed, at most 2047 characters.
std::string readable(std::string_view value) {
  value = value.substr(0, value.find_first_of("\r\n"));
  while (!value.empty() && isBlank(value.front())) value.remove_prefix(1);
  while (!value.empty() && isBlank(value.back())) value.remove_suffix(1);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return text::cut(fuzz_support::wellFormed(value), 2047);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string section = name(in);
  const std::string key = name(in);
  const std::string otherSection = name(in);
  const std::string otherKey = name(in);
  const std::string value = in.ConsumeRandomLengthString(3000);
  const std::string before = in.ConsumeRemainingBytesAsString();

  const std::string path = fuzz_support::scratchFolder() + "/config.ini";
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << before;
  }
  const ini::IniFile ini(path);
  const bool sameKey =
      text::equalsIgnoreCase(section, otherSection) && text::equalsIgnoreCase(key, otherKey);
  const std::string otherBefore = ini.readString(otherSection, otherKey, kUnread);
  (void)ini.readInteger(section, key, 7);
  try {
    ini.writeString(section, key, value);
  } catch (const text::Failure& f) {
    fuzz_support::fail(f.what());
  }
  const std::string after = slurp(path);

  check(ini.readString(section, key, kUnread) == readable(value),
        "the written value does not read back");
  if (!sameKey)
    check(ini.readString(otherSection, otherKey, kUnread) == otherBefore,
          "another key reads differently after the write");

  // Windows-1251 as long as everything fits; UTF-8 with the mark once something does not.
  const bool wasUtf8 = before.substr(0, kMark.size()) == kMark;
  const std::string_view line(value.data(), std::min(value.size(), value.find_first_of("\r\n")));
  const bool fits = windows1251::fits(line) && windows1251::fits(section) && windows1251::fits(key);
  const bool isUtf8 = after.substr(0, kMark.size()) == kMark;
  check(isUtf8 == (wasUtf8 || !fits), "the file has the wrong encoding");

  // The old text, in the new file's encoding, differs from the new one within one line:
  // what the write took out holds no line end.
  std::string old = before;
  if (isUtf8 && !wasUtf8) {
    const std::size_t eol = before.find_first_of("\r\n");
    const std::string lineEnd = eol == std::string::npos || before[eol] == '\n'      ? "\n"
                                : eol + 1 < before.size() && before[eol + 1] == '\n' ? "\r\n"
                                                                                     : "\r";
    old = std::string(kMark) + lineEnd + windows1251::toUtf8(before);
  }
  std::size_t prefix = 0;
  while (prefix < old.size() && prefix < after.size() && old[prefix] == after[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < old.size() - prefix && suffix < after.size() - prefix &&
         old[old.size() - 1 - suffix] == after[after.size() - 1 - suffix])
    ++suffix;
  const std::string_view removed =
      std::string_view(old).substr(prefix, old.size() - prefix - suffix);
  check(removed.find_first_of("\r\n") == std::string_view::npos,
        "a line other than the key's changed");

  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e :
       std::filesystem::directory_iterator(fuzz_support::scratchFolder()))
    ++entries;
  check(entries == 1, "a file was left beside config.ini");
  return 0;
}
