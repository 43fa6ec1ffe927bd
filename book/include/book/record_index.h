#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/phone_book.h"

namespace book {

// What one walk over the records keeps for the lists and the display: each record's nick, the
// records of each group name and the first record of each nick, so that listing a group, listing
// every record and finding the record of a clicked nick cost what they show, not the book. Texts
// are kept exactly as read (letter case counts, nothing trimmed), as the lists compare them.
//
// It is filled in document order by the walk that rebuilds the lists, and it holds only for
// the revision of the book that walk read: once the document changes (a record appended,
// replaced or removed, another book opened), current() is false and the readers walk the
// document themselves until the next rebuild fills it again.
class RecordIndex {
 public:
  // Forgets what it held and starts a walk over `book` as it stands now.
  void start(const store::PhoneBook& book);
  // The next record in document order, with the texts of its group name and nick (empty
  // where it has no such child). Returns whether no record before it had that group name.
  bool add(std::string_view group, std::string_view nick);
  // The walk reached the last record.
  void finish() { m_complete = true; }
  // Forgets everything; current() is false until the next walk has finished.
  void clear();

  // Whether it holds every record of `book` as the document stands now.
  bool current(const store::PhoneBook& book) const {
    return m_complete && book.isOpen() && book.revision() == m_revision;
  }

  // The records added so far (all of them once the walk has finished).
  std::size_t size() const { return m_nickEnds.size(); }
  std::string_view nick(std::size_t pos) const;
  // The positions of the records whose group name is exactly `group`, in document order.
  std::span<const std::uint32_t> group(std::string_view group) const;
  // The position of the first record whose nick is exactly `nick`, or -1 when none has it.
  std::ptrdiff_t firstWithNick(std::string_view nick) const;

  // The nicks of every record added so far, or of the records at `positions`, in order.
  std::vector<std::string_view> nicks() const;
  std::vector<std::string_view> nicks(std::span<const std::uint32_t> positions) const;

 private:
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // One slot of the open-addressed nick table: the nick's hash and its first record's
  // position plus one (0 marks a free slot).
  struct NickSlot {
    std::uint32_t hash = 0;
    std::uint32_t first = 0;
  };

  void growNicks();

  std::uint64_t m_revision = 0;
  bool m_complete = false;
  // The nicks end to end: record i's nick ends at m_nickEnds[i].
  std::string m_nickText;
  std::vector<std::size_t> m_nickEnds;
  std::vector<NickSlot> m_nickSlots;  // a power of two in size, at most half full
  std::size_t m_distinctNicks = 0;
  std::unordered_map<std::string, std::vector<std::uint32_t>, NameHash, std::equal_to<>> m_groups;
};

}  // namespace book
