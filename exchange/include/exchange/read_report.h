#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/contact.h"
#include "text/failure.h"

// What reading a vCard or CSV file gives: the contacts, in file order, and what the reader
// met beside them. A file that is not what it claims to be is no report but an InputError.
namespace exchange {

// The file is not a contacts file, or is broken where it cannot be read on: nothing of it
// is used. The text names the file and the line ("cards.vcf:12: ...").
class InputError : public text::Failure {
 public:
  using text::Failure::Failure;
};

// "FILE:LINE: what", or "FILE: what" when `line` is 0: the form of every message about a
// place in a file.
std::string placed(std::string_view file, std::size_t line, std::string_view what);

struct ReadReport {
  // Contacts that hold something, each with the line it began on.
  std::vector<Contact> contacts;
  // Cards or rows met in the file, the skipped ones included.
  std::size_t read = 0;
  // Lines of the cards or rows that held no field the book keeps.
  std::vector<std::size_t> emptySkipped;
  // Properties (vCard) or columns (CSV) that map to no field of the book, by name, with how
  // often a value of them was left behind.
  std::map<std::string, std::size_t> unmapped;
  // Messages about single values (placed), in file order.
  std::vector<std::string> warnings;
};

// Told how far a reader has come: `done` of `total` bytes.
using Progress = std::function<void(std::size_t done, std::size_t total)>;

}  // namespace exchange
