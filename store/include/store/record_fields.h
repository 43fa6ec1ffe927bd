#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The fields of a record element: what each position among its children holds and the
// name the program gives that child when it writes one. Readers go by position only, so a
// file whose children carry other names reads the same; the names matter only for what
// the program writes.
namespace store::record {

enum class Field : std::size_t {
  Group,
  Nick,
  Family,
  Name,
  Patronymic,  // the element is "lastname", as stored books name it
  Sex,
  Birthday,
  Icq,
  Adress,  // sic: the element is "adress", as stored books spell it
  Emails,
  Phones,
  Description,  // only in blank records; never read
};

inline constexpr std::size_t kFieldCount = static_cast<std::size_t>(Field::Description) + 1;

inline constexpr std::string_view kRecordName = "user";

inline constexpr std::size_t position(Field f) { return static_cast<std::size_t>(f); }

// The element name written at each position.
inline constexpr std::string_view elementName(Field f) {
  constexpr std::array<std::string_view, kFieldCount> names = {
      "groupname", "nick", "family", "name",   "lastname",     "sex",
      "birthday",  "icq",  "adress", "emails", "phonenumbers", "description"};
  return names[position(f)];
}

// Names of the children of the lists: the i-th address, number and description.
inline std::string mailName(std::size_t i) { return "mail" + std::to_string(i); }
inline std::string phoneName(std::size_t i) { return "phone" + std::to_string(i); }
inline std::string descName(std::size_t i) { return "disc" + std::to_string(i); }

// What one record may hold for the book's reader to read it back. The reader keeps
// libxml2's limits on what it reads (they guard against hostile files), and two of them
// bound what the program itself writes: one text holds at most kMaxTextBytes bytes, counted
// in UTF-8 whatever the file's encoding (a Cyrillic letter counts two bytes although
// Windows-1251 stores it in one, and "&lt;" counts as the one character it stands for);
// and the element names of a whole book must fit in the reader's table of names, which a
// record fills with a name per address and per number (mail0, phone0, disc0, ...). At
// kMaxListEntries of each, their names take some 3 MB of it, under a third of the
// 10,000,000 bytes the reader allows the table.
inline constexpr std::size_t kMaxTextBytes = 10'000'000;
inline constexpr std::size_t kMaxListEntries = 100'000;

// What a record holds, keyed by its fields, as createRecord (store/serializer.h) writes it: the
// text fields in position order, the addresses, the numbers each with its description, and the
// description element that only blank records carry.
struct Content {
  // The single-text fields, Field::Group to Field::Adress.
  std::array<std::string, position(Field::Adress) + 1> texts;
  std::vector<std::string> emails;
  // Each number with its description.
  std::vector<std::pair<std::string, std::string>> phones;
  std::optional<std::string> description;
  // Elements after the fields, each its name and its text: what another program keeps in a
  // record (a contact's UID, say), which the window shows no control for and a replace
  // keeps. A name is lower-case letters, digits and '-', beginning with a letter, and
  // never "description".
  std::vector<std::pair<std::string, std::string>> trailing;

  std::string& operator[](Field f) { return texts.at(position(f)); }
};

}  // namespace store::record
