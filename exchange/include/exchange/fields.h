#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exchange/contact.h"

// The field rules both exchange formats share: how the book's sex, birthday and phone
// descriptions are told to other programs and read back from them, and how a structured
// address becomes the book's one free text. Each pair of functions gives back exactly what
// the book held for every text the book itself writes.
namespace exchange::fields {

// The sex entries the window offers.
inline constexpr std::string_view kMale = "Мужской";
inline constexpr std::string_view kFemale = "Женский";
inline constexpr std::string_view kUnstated = "Не указан";

// "M", "F" or "U" for the window's three entries; "" for any other text.
std::string_view sexCode(std::string_view bookSex);
// The word CSV files use for them ("Male", "Female", "Unknown"); "" for any other text.
std::string_view sexWord(std::string_view bookSex);
// The book's text for what another program wrote: a code or word for male, female or
// unknown ("Unspecified" too; in English or Russian, any letter case) becomes the window's
// entry; anything else is kept as it stands.
std::string bookSex(std::string_view value);

// The birthday as an ISO date ("1980-03-15") when the book's text is one as the window's
// users write it, "DD.MM.YYYY" with a real day; "" when it is no date (then it travels as
// text).
std::string isoBirthday(std::string_view bookText);
// The book's text for a date another program wrote: "1980-03-15", "19800315" (a time after
// it dropped) become "15.03.1980"; a date without a year ("--0315", "--03-15") becomes
// "15.03"; anything else is kept as it stands.
std::string bookBirthday(std::string_view value);

// The ISO date of a day written month first with slashes, "4/1/1975" or "04/01/1975", as
// mail programs in the United States write their CSV files; "" for any other text and for
// a day no calendar has.
std::string isoFromMonthDayYear(std::string_view value);

// The vCard type a phone description is, when it is exactly one of "work", "home",
// "cell", "fax", "voice"; "" otherwise (the description then travels as a label).
std::string_view phoneType(std::string_view description);
// The description for the types another program gave a number ("WORK", "VOICE", "pref",
// "x-mobile"...): "fax" when it is one of them, else the first of work, home, cell found,
// or "voice" when only that is given; "" when none is.
std::string descriptionFromTypes(const std::vector<std::string>& types);
// A label as the address-book programs of one maker write their own ones,
// "_$!<Mobile>!$_", read as its plain word ("Mobile"); any other label unchanged.
std::string plainLabel(std::string_view label);

// One text of several address lines from the parts of a structured address (post box,
// extended, street, town, region, postcode, country): the street lines first, then
// "postcode town, region", then the country; empty parts leave no trace.
std::string composeAddress(const std::vector<std::string>& parts);

// The nick for a contact whose file gave none, so that it can be picked in the book's
// list: the formatted name, else the first name and the family name, else the first
// e-mail address, else the first number; "" for a contact without any of them.
std::string madeNick(const Contact& c, std::string_view formattedName);

// Line breaks of any kind ("\r\n", "\r") as "\n".
std::string unixLines(std::string_view text);

// The text with what a book cannot hold left out: bytes that begin no well-formed UTF-8
// character become U+FFFD, and the characters XML forbids (control characters other than
// tab, line feed and carriage return; U+FFFE, U+FFFF) are dropped. Any other text is
// returned unchanged.
std::string xmlSafe(std::string_view text);
// The same in place for text that is whole UTF-8 already; returns whether it left anything out.
bool dropForbidden(std::string& wellFormed);

}  // namespace exchange::fields
