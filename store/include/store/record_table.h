#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "store/record_fields.h"

// The texts of a book's records as the program reads them, kept compactly: for each record,
// by position among its element children, the text of each single-text field and the texts
// of the children of the two lists (addresses, numbers with their descriptions). Nothing
// else of a record is kept here; the bytes of the book keep the rest.
//
// A record that lacks a position reads there as the empty text and as an empty list;
// fieldCount() tells how many positions it has, so that a reader can leave what the record
// lacks as it was.
namespace store {

class RecordTable;

namespace detail {

// A growing array of plain values whose large blocks are mapped pages that grow by being
// remapped, never copied: a table filled while a big book loads never holds its texts twice
// (whatever the allocator's state after earlier loads), and the room not yet written takes
// no memory.
template <class T>
class GrowingArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  GrowingArray() = default;
  GrowingArray(const GrowingArray& o) { append(o.data(), o.size()); }
  GrowingArray(GrowingArray&& o) noexcept
      : m_data(std::exchange(o.m_data, nullptr)),
        m_size(std::exchange(o.m_size, 0)),
        m_capacity(std::exchange(o.m_capacity, 0)) {}
  GrowingArray& operator=(GrowingArray o) noexcept {
    std::swap(m_data, o.m_data);
    std::swap(m_size, o.m_size);
    std::swap(m_capacity, o.m_capacity);
    return *this;
  }
  ~GrowingArray() { release(); }

  const T* data() const { return m_data; }
  std::size_t size() const { return m_size; }
  std::size_t capacity() const { return m_capacity; }
  void append(const T* values, std::size_t n) {
    if (n == 0) return;
    if (n > m_capacity - m_size) grow(n);
    std::memcpy(m_data + m_size, values, n * sizeof(T));
    m_size += n;
  }
  void push_back(T value) { append(&value, 1); }
  void clear() { m_size = 0; }
  // Gives back the room beyond the values held.
  void shrinkToFit() noexcept;

 private:
  void grow(std::size_t n);
  // Moves the values into a block of `capacity` values; false when there is no memory.
  bool resize(std::size_t capacity) noexcept;
  void release() noexcept;

  T* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
};

extern template class GrowingArray<char>;
extern template class GrowingArray<std::uint32_t>;

}  // namespace detail

// Where one record's texts lie in its table.
struct RecordEntry {
  std::uint64_t textBegin = 0;   // where the record's first text starts in the text store
  std::uint64_t endBegin = 0;    // the index of its first text's end
  std::uint32_t mails = 0;       // the number of children of its address list
  std::uint32_t phoneItems = 0;  // the number of children of its number list
  std::uint8_t fields = 0;       // element children, at most record::kFieldCount
};

// One record of a table; valid while the table is unchanged.
class RecordView {
 public:
  // The number of element children the record has, at most record::kFieldCount.
  std::size_t fieldCount() const { return m_entry->fields; }
  bool has(record::Field f) const { return record::position(f) < fieldCount(); }
  // The text of a single-text field (Field::Group to Field::Adress); "" where the record
  // has none.
  std::string_view text(record::Field f) const;
  // The children of Field::Emails or Field::Phones (numbers and descriptions in turn, as
  // the file holds them), in order; none where the record has no such list.
  std::size_t itemCount(record::Field list) const;
  std::string_view item(record::Field list, std::size_t i) const;
  // The numbers of Field::Phones, each with the item after it as its description ("" where
  // the list ends first): number i is item 2i.
  std::size_t phoneCount() const { return (m_entry->phoneItems + 1) / 2; }
  std::string_view number(std::size_t i) const { return item(record::Field::Phones, 2 * i); }
  std::string_view description(std::size_t i) const {
    return 2 * i + 1 < m_entry->phoneItems ? item(record::Field::Phones, 2 * i + 1)
                                           : std::string_view();
  }

 private:
  friend class RecordTable;
  RecordView(const RecordTable& table, const RecordEntry& entry)
      : m_table(&table), m_entry(&entry) {}
  std::string_view string(std::size_t i) const;  // the record's i-th text, in stored order

  const RecordTable* m_table;
  const RecordEntry* m_entry;
};

class RecordTable {
 public:
  std::size_t size() const { return m_entries.size(); }
  bool empty() const { return m_entries.empty(); }
  RecordView operator[](std::size_t pos) const { return RecordView(*this, m_entries[pos]); }

  // Adds a record at the end: `fieldCount` element children (counted up to
  // record::kFieldCount), the texts of the single-text fields it has (at most up to
  // Field::Adress), the children of its address list and of its number list.
  void append(std::size_t fieldCount, std::span<const std::string_view> texts,
              std::span<const std::string_view> mails,
              std::span<const std::string_view> phoneItems);
  // Adds a record at the end as the program writes one holding `content` (its trailing
  // elements included), followed by `trailing` further element children.
  void append(const record::Content& content, std::size_t trailing = 0);

  // Puts the last record in place of the one at `pos` and returns the one that was there;
  // the texts stay stored (a change may be taken back).
  RecordEntry replaceWithLast(std::size_t pos);
  // Takes the record at `pos` out; the ones after it move up.
  RecordEntry remove(std::size_t pos);
  // Puts `entry`, which remove(pos) took out, back at `pos`.
  void restoreRemoved(std::size_t pos, const RecordEntry& entry);
  // Puts `entry`, which replaceWithLast(pos) gave, back at `pos`.
  void restoreReplaced(std::size_t pos, const RecordEntry& entry);
  void clear();
  // Gives back the room grown for records to come (after a load has appended them all).
  void shrinkToFit() noexcept;

  // The bytes the table holds, for the memory report of the benchmarks.
  std::size_t bytes() const;

 private:
  friend class RecordView;
  std::vector<RecordEntry> m_entries;
  detail::GrowingArray<char> m_text;
  // Where each text of a record ends, counted from the record's first text.
  detail::GrowingArray<std::uint32_t> m_ends;
};

inline std::string_view RecordView::string(std::size_t i) const {
  const std::uint32_t* ends = m_table->m_ends.data() + m_entry->endBegin;
  const std::uint32_t begin = i > 0 ? ends[i - 1] : 0;
  return std::string_view(m_table->m_text.data() + m_entry->textBegin + begin, ends[i] - begin);
}

}  // namespace store
