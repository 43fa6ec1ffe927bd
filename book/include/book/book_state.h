#pragma once

#include <string>
#include <vector>

namespace book {

inline constexpr const char* kAllGroups = "Все группы";
inline constexpr const char* kNewRecord = "новая запись";
inline constexpr std::size_t kShortTextChars = 30;  // LastRecord, LastGroup
inline constexpr std::size_t kDescChars = 20;       // each entry of PhoneDescs

// What the book page remembers between events, shared with the settings (which restore
// and store LastRecord and LastGroup).
struct BookState {
  // Position among the root's children of the shown or newly created record; -1 while
  // it designates no record (at start and whenever another book is opened).
  int CurrentRecord = -1;
  std::string LastRecord;              // at most 30 characters
  std::string LastGroup = kAllGroups;  // at most 30 characters
  // Entry i is the description of item i of cbTelephone (at most 20 characters each).
  // It starts with 20 entries and grows with the list, so every number keeps its own.
  std::vector<std::string> PhoneDescs = std::vector<std::string>(20);
};

}  // namespace book
