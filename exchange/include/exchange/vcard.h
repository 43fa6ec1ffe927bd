#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/contact.h"
#include "exchange/read_report.h"

// vCard files: written as 3.0 (RFC 2426) or 4.0 (RFC 6350), UTF-8, lines ended by CRLF and
// folded at 75 bytes; read in 2.1, 3.0 and 4.0 as phones, mail programs and address books
// write them (folded lines, quoted-printable and base64 text, CHARSET parameters, grouped
// labels, several cards a file). Which property holds which field is the table in the
// README.
namespace exchange::vcard {

enum class Version { V3, V4 };

// The PRODID of the cards this program writes. Reading them, nothing is taken for another
// program's own mark: a group named "myContacts" is a group.
inline constexpr std::string_view kProductId = "-//phonebook//phonebook-exchange//RU";

// The cards of `contacts`, one after another. Contacts with no field (Contact::empty)
// are written too: the caller decides what to leave out.
std::string write(const std::vector<Contact>& contacts, Version version);

// The contacts of the file `file` whose bytes are `bytes`. Throws InputError when the
// bytes are no vCard file or a card is broken (cut off, a line without a value); nothing
// of the file is then used. `progress` (may be empty) hears how far the reading has come.
ReadReport read(std::string_view bytes, std::string_view file, const Progress& progress = {});

// Whether `bytes` begin as a vCard file does (after a byte-order mark and blank lines).
bool looksLikeVcard(std::string_view bytes);

// Where a content line's value begins: at the first ":" outside double quotes; npos when
// there is none.
std::size_t valueColon(std::string_view line);

// The content lines of vCard text, in order, joined as read() joins physical lines:
// lines end at CR, LF or CRLF; blank lines are skipped; a line that begins with a space or
// tab goes on the one before, and so do the lines after a quoted-printable soft break and a
// vCard 2.1 run of base64 until a blank line. `each` hears each content line with the
// number of its first physical line (from 1) and the offset just past its last one.
using ContentLine = std::function<void(std::string_view text, std::size_t line, std::size_t end)>;
void forEachContentLine(std::string_view bytes, const ContentLine& each);

// A text value with its escapes undone, as read() undoes them: "\n" (either case) is a line
// break, a backslash before any other character stands for that character.
std::string unescaped(std::string_view s);

}  // namespace exchange::vcard
