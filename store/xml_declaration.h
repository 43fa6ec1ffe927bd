#pragma once

#include <optional>
#include <string>
#include <string_view>

// The XML declaration at the start of a text, read by XML's own grammar:
//   '<?xml' S 'version' Eq Quoted (S 'encoding' Eq Quoted)? (S 'standalone' Eq Quoted)? S? '?>'
// where Eq is S? '=' S? and a value is quoted in '"' or '\''. The encoding is an encoding
// name (a letter, then letters, digits, '.', '_', '-') and standalone is "yes" or "no".
// A byte-order mark before the declaration is the caller's to take off.
namespace store {

struct XmlDeclaration {
  std::string version;
  // Empty when the declaration names none.
  std::string encoding;
  std::string standalone;
};

// The declaration at the very start of `xml`; none when the text does not begin with one
// as the grammar writes it.
std::optional<XmlDeclaration> readXmlDeclaration(std::string_view xml);

}  // namespace store
