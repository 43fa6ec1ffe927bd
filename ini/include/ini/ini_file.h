#pragma once

#include <optional>
#include <string>
#include <string_view>

// An INI (private-profile) file of the window system's kind, read and written by path.
// Every operation opens the file, does its one read or write and closes it again; nothing
// is cached between operations. The file is 8-bit Windows-1251, or UTF-8 when it begins
// with the UTF-8 byte-order mark; a write turns it into UTF-8 only when a text does not fit
// Windows-1251. Texts here are UTF-8.
//
// Reading never fails: a missing file, section or key gives the caller's default. Writing
// replaces the file safely (the old file or the new one, whole) and throws text::Failure
// "Unable to write to <full path>" when it cannot.
namespace ini {

enum class IntegerDigits { Decimal, DecimalOrHex };

// The whole of `s` as an int: an optional sign, then decimal digits, or with DecimalOrHex
// also hexadecimal digits after "0x", "0X" or "$" (as readInteger takes them). Nothing when
// the text is not such a number or the number does not fit an int.
std::optional<int> parseInteger(std::string_view s, IntegerDigits digits);

class IniFile {
 public:
  explicit IniFile(std::string path);
  const std::string& path() const { return m_path; }

  std::string readString(std::string_view section, std::string_view key,
                         std::string_view def) const;
  int readInteger(std::string_view section, std::string_view key, int def) const;
  bool readBool(std::string_view section, std::string_view key, bool def) const;

  void writeString(std::string_view section, std::string_view key, std::string_view value) const;
  void writeInteger(std::string_view section, std::string_view key, int value) const;
  void writeBool(std::string_view section, std::string_view key, bool value) const;

 private:
  std::string m_path;
};

}  // namespace ini
