/*
 * Keeps records compactly: the texts run end to end in one character array, their end offsets sit
 * in a second, and a small entry per record says where its part of both begins. Replacing,
 * removing and restoring therefore touch entries alone, and stored texts stay where they are until
 * clear(). Both arrays take blocks from the heap while small and mapped pages once large, which
 * lets a big table grow without copying its bytes.
 */
#include "store/record_table.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "store/table_memory.h"

namespace store {
namespace {

void* heapBlock(std::size_t bytes) { return std::malloc(bytes); }

void* mapPages(std::size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// The pages may move, so pointers into them end here; on failure the old mapping is untouched.
void* remapPages(void* pages, std::size_t from, std::size_t to) {
  void* p = ::mremap(pages, from, to, MREMAP_MAYMOVE);
  return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

// Blocks are obtained through these pointers but given back by munmap and free directly, so a
// replacement must return memory those two accept.
TableMemory tableMemory = {heapBlock, mapPages, remapPages};

namespace {

using record::Field;
using record::position;

constexpr std::size_t kTextFields = position(Field::Adress) + 1;

std::size_t textsOf(const RecordEntry& e) { return std::min<std::size_t>(e.fields, kTextFields); }

std::uint32_t count32(std::size_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("record too large");
  return static_cast<std::uint32_t>(n);
}

}  // namespace

namespace detail {
namespace {

// Blocks from this size on are pages of their own.
constexpr std::size_t kMappedFrom = std::size_t(1) << 20;

bool mapped(std::size_t bytes) { return bytes >= kMappedFrom; }

constexpr std::size_t kLargePagesFrom = std::size_t(8) << 20;

}  // namespace

template <class T>
void GrowingArray<T>::grow(std::size_t n) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max() / sizeof(T) / 2;
  // Subtracting, rather than adding n to m_size, keeps the check itself from wrapping around.
  if (n > kMax - m_size) throw std::length_error("record table too large");
  const std::size_t capacity =
      std::max({m_size + n, 2 * m_capacity, static_cast<std::size_t>(4096 / sizeof(T))});
  if (!resize(capacity)) throw std::bad_alloc();
}

template <class T>
bool GrowingArray<T>::resize(std::size_t capacity) noexcept {
  // The sizes alone choose the way: 1 MiB to 2 MiB remaps, while 512 KiB to 1 MiB crosses the
  // threshold and copies. When no block is to be had, the old one and its capacity stay in use.
  const std::size_t from = m_capacity * sizeof(T);
  const std::size_t to = capacity * sizeof(T);
  void* p = nullptr;
  if (mapped(from) && mapped(to)) {
    p = tableMemory.remap(m_data, from, to);
    if (p == nullptr) return false;
  } else {
    p = mapped(to) ? tableMemory.map(to) : tableMemory.allocate(to);
    if (p == nullptr) return false;
    if (m_size > 0) std::memcpy(p, m_data, m_size * sizeof(T));
    // Must come before m_data and m_capacity change, since release() reads both.
    release();
  }
  // Large pages where the system gives them on request: a few hundred page faults for a big
  // table instead of one per 4 KiB. Not for a small one, whose room beyond its values would
  // then be mostly a large page it touched.
  if (to >= kLargePagesFrom && to > from) ::madvise(p, to, MADV_HUGEPAGE);
  m_data = static_cast<T*>(p);
  m_capacity = capacity;
  return true;
}

template <class T>
void GrowingArray<T>::shrinkToFit() noexcept {
  if (m_size == m_capacity) return;
  if (m_size == 0) {
    release();
    m_data = nullptr;
    m_capacity = 0;
    return;
  }
  resize(m_size);  // when it fails, the room stays
}

template <class T>
void GrowingArray<T>::release() noexcept {
  if (m_data == nullptr) return;
  // munmap needs the full mapped length, which is the capacity and not the size.
  if (mapped(m_capacity * sizeof(T)))
    ::munmap(m_data, m_capacity * sizeof(T));
  else
    std::free(m_data);
}

template class GrowingArray<char>;
template class GrowingArray<std::uint32_t>;

}  // namespace detail

std::string_view RecordView::text(Field f) const {
  const std::size_t p = position(f);
  return p < textsOf(*m_entry) ? string(p) : std::string_view();
}

std::size_t RecordView::itemCount(Field list) const {
  if (list == Field::Emails) return m_entry->mails;
  if (list == Field::Phones) return m_entry->phoneItems;
  return 0;
}

std::string_view RecordView::item(Field list, std::size_t i) const {
  // A record's strings lie in the order texts, mails, phone items: with 3 mails, phone item 1 is
  // string kTextFields + 4. The caller keeps i below itemCount().
  std::size_t at = textsOf(*m_entry);
  if (list == Field::Phones) at += m_entry->mails;
  return string(at + i);
}

void RecordTable::append(std::size_t fieldCount, std::span<const std::string_view> texts,
                         std::span<const std::string_view> mails,
                         std::span<const std::string_view> phoneItems) {
  RecordEntry e;
  e.fields = static_cast<std::uint8_t>(std::min(fieldCount, record::kFieldCount));
  e.textBegin = m_text.size();
  e.endBegin = m_ends.size();
  // A record too short to reach a list stores none of its items, whatever was passed.
  e.mails = count32(e.fields > position(Field::Emails) ? mails.size() : 0);
  e.phoneItems = count32(e.fields > position(Field::Phones) ? phoneItems.size() : 0);
  const std::size_t textCount = std::min(textsOf(e), texts.size());
  // Ends count from the record's own beginning, so 32 bits limit one record and not the whole
  // table: "Ann" and "Lee" store 3 and 6 in whichever record they stand.
  std::size_t end = 0;
  const auto add = [&](std::string_view s) {
    m_text.append(s.data(), s.size());
    end += s.size();
    m_ends.push_back(count32(end));
  };
  for (std::size_t i = 0; i < textCount; ++i) add(texts[i]);
  // Texts the caller left out become empty ones, so the lists still start at textsOf(e).
  for (std::size_t i = textCount; i < textsOf(e); ++i) add({});
  for (std::size_t i = 0; i < e.mails; ++i) add(mails[i]);
  for (std::size_t i = 0; i < e.phoneItems; ++i) add(phoneItems[i]);
  // Comes last, so that an exception above leaves no entry for a half-stored record.
  m_entries.push_back(e);
}

// The lists' views are kept from one record to the next: a book appends many records at
// once (an import), and they would otherwise be a few allocations a record.
void RecordTable::append(const record::Content& content, std::size_t trailing) {
  std::array<std::string_view, kTextFields> texts;
  std::copy(content.texts.begin(), content.texts.end(), texts.begin());
  thread_local std::vector<std::string_view> mails, phones;
  mails.assign(content.emails.begin(), content.emails.end());
  phones.clear();
  for (const auto& [number, desc] : content.phones) {
    phones.push_back(number);
    phones.push_back(desc);
  }
  // Counts the fields up to the phones, then those known by number only: a description, 2 trailing
  // in the content and 1 more add 4.
  const std::size_t fields = position(Field::Phones) + 1 + (content.description ? 1 : 0) +
                             content.trailing.size() + trailing;
  append(fields, texts, mails, phones);
}

// The new record must have been appended first: with A, B, C, D and pos 1, the result is A, D, C
// and B's entry is returned for restoreReplaced().
RecordEntry RecordTable::replaceWithLast(std::size_t pos) {
  const RecordEntry old = m_entries.at(pos);
  m_entries[pos] = m_entries.back();
  m_entries.pop_back();
  return old;
}

// Later records move down one place. The returned entry still finds its texts, so restoreRemoved()
// at the same position undoes this.
RecordEntry RecordTable::remove(std::size_t pos) {
  const RecordEntry old = m_entries.at(pos);
  m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(pos));
  return old;
}

void RecordTable::restoreRemoved(std::size_t pos, const RecordEntry& entry) {
  m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(pos), entry);
}

void RecordTable::restoreReplaced(std::size_t pos, const RecordEntry& entry) {
  m_entries.at(pos) = entry;
}

void RecordTable::shrinkToFit() noexcept {
  m_text.shrinkToFit();
  m_ends.shrinkToFit();
  // The entries stay as they are: a vector shrinks by copying, and they are few beside the
  // texts.
}

// Entries handed out earlier must not be restored after this, as their texts are gone.
void RecordTable::clear() {
  m_entries.clear();
  m_text.clear();
  m_ends.clear();
}

// Counts the room held, not just the part in use.
std::size_t RecordTable::bytes() const {
  return m_entries.capacity() * sizeof(RecordEntry) + m_text.capacity() +
         m_ends.capacity() * sizeof(std::uint32_t);
}

}  // namespace store
