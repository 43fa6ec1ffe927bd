#pragma once

#include <string>
#include <string_view>

// Windows-1251, the 8-bit Cyrillic code page of the phone-book files, by table: the lower
// half is ASCII, 0xC0-0xFF are А-я in order, and the 64 bytes 0x80-0xBF map through a
// fixed list. 0x98 is the one byte without a character. Text inside the program is UTF-8;
// these are the conversions at the file boundary: strict ones that stop at the first text
// the other side cannot hold (the phone-book file), and marking ones that put "?" there and
// always succeed (the INI files).
namespace text::windows1251 {

// The code point of `byte`, or -1 for the undefined byte 0x98.
int toChar(unsigned char byte) noexcept;

// The byte for code point `cp`, or -1 when Windows-1251 has no byte for it.
int toByte(char32_t cp) noexcept;

// Appends the UTF-8 form of the Windows-1251 `bytes` to `out`. Returns false, with `out`
// holding the text before it, at the first undefined byte.
bool decodeAppend(std::string_view bytes, std::string& out);

// Writes the UTF-8 form of the Windows-1251 `bytes` at `out`, which has room for three
// bytes for each of them. Returns the end of what it wrote, or nullptr at the first
// undefined byte.
char* decodeTo(std::string_view bytes, char* out) noexcept;

// The Windows-1251 form of the UTF-8 `text`. Returns false, with `out` holding the bytes
// before it, at the first character Windows-1251 cannot hold or at bytes that are not UTF-8.
bool encode(std::string_view text, std::string& out);

// Whether `name` is one of the names glibc's iconv gives this code page (WINDOWS-1251,
// CP1251, MS-CYRL), compared ignoring ASCII letter case.
bool isName(std::string_view name) noexcept;

// The UTF-8 form of the Windows-1251 `bytes`; the undefined byte reads as "?".
std::string toUtf8(std::string_view bytes);

// The Windows-1251 form of the UTF-8 `text`: one "?" for each character that Windows-1251
// cannot hold and for each byte that does not begin a well-formed character (a broken
// sequence counts as one when its lead byte and continuation bytes are all there). Every
// character maps to exactly one byte, so lengths in characters are the same on both sides.
std::string fromUtf8(std::string_view text);

// Whether `text` is well-formed UTF-8 made only of characters that Windows-1251 holds, so
// that fromUtf8 loses nothing.
bool fits(std::string_view text) noexcept;

}  // namespace text::windows1251
