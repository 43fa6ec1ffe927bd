#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Small helpers over UTF-8 text. Lengths and caps count characters (code points),
// never bytes, so a Cyrillic letter is one character like a Latin one.
namespace ui::text {

// Number of characters in the UTF-8 text.
std::size_t length(std::string_view s);

// The first `maxChars` characters of `s` (all of it when shorter).
std::string cut(std::string_view s, std::size_t maxChars);

// Whole-text comparison that ignores letter case for Latin and Cyrillic letters
// ("Ё" and "ё" included). Other characters compare exactly.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// Lower-case form used by equalsIgnoreCase; exposed for tables keyed without case.
std::string lower(std::string_view s);

}  // namespace ui::text
