/*
 * Keeps the nicks of a book in one growing string with an end offset per record, a map from group
 * name to record positions, and a hash table from nick to its first record. A walk calls start and
 * then add once per record, so a record's position is the count added before it. The lookups hand
 * out views and spans into these members, which hold only until the next add, start or clear.
 */
#include "book/record_index.h"

#include <limits>
#include <stdexcept>

namespace book {

namespace {

constexpr std::size_t kFirstNickSlots = 1024;

std::size_t hashOf(std::string_view s) { return std::hash<std::string_view>{}(s); }

}  // namespace

void RecordIndex::start(const store::PhoneBook& book) {
  clear();
  m_revision = book.revision();
}

void RecordIndex::clear() {
  m_complete = false;
  m_nickText.clear();
  m_nickEnds.clear();
  m_nickSlots.assign(kFirstNickSlots, NickSlot{});
  m_distinctNicks = 0;
  m_groups.clear();
}

// Nicks "ab", "" and "c" give the ends 2, 2 and 3, so position 1 reads as empty and position 2 as
// the one character at offset 2.
std::string_view RecordIndex::nick(std::size_t pos) const {
  const std::size_t begin = pos > 0 ? m_nickEnds[pos - 1] : 0;
  return std::string_view(m_nickText).substr(begin, m_nickEnds[pos] - begin);
}

bool RecordIndex::add(std::string_view group, std::string_view nick) {
  // Positions are kept in 32 bits, the nick table's marks counting from 1.
  if (size() >= std::numeric_limits<std::uint32_t>::max() - 1)
    throw std::length_error("too many records to list");
  const auto pos = static_cast<std::uint32_t>(size());

  auto it = m_groups.find(group);
  const bool newGroup = it == m_groups.end();
  if (newGroup) it = m_groups.emplace(std::string(group), std::vector<std::uint32_t>()).first;
  it->second.push_back(pos);

  m_nickText += nick;
  m_nickEnds.push_back(m_nickText.size());

  // The first record of a nick keeps its slot; later ones with the same nick add nothing.
  if (2 * (m_distinctNicks + 1) > m_nickSlots.size()) growNicks();
  const std::size_t h = hashOf(nick);
  const auto tag = static_cast<std::uint32_t>(h);
  const std::size_t mask = m_nickSlots.size() - 1;
  // Linear probing, wrapping at the end of the table. The growth check above leaves at least half
  // the slots free, so the loop must meet a free slot or the same nick.
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    NickSlot& slot = m_nickSlots[i];
    if (slot.first == 0) {
      slot = NickSlot{tag, pos + 1};
      ++m_distinctNicks;
      break;
    }
    if (slot.hash == tag && this->nick(slot.first - 1) == nick) break;
  }
  return newGroup;
}

void RecordIndex::growNicks() {
  std::vector<NickSlot> old(std::max(kFirstNickSlots, m_nickSlots.size() * 2));
  old.swap(m_nickSlots);
  const std::size_t mask = m_nickSlots.size() - 1;
  for (const NickSlot& slot : old) {
    if (slot.first == 0) continue;
    // A slot keeps just 32 bits of the hash, so the full one is computed again from the text. The
    // stored nicks are all distinct, so no comparison is needed.
    std::size_t i = hashOf(nick(slot.first - 1)) & mask;
    while (m_nickSlots[i].first != 0) i = (i + 1) & mask;
    m_nickSlots[i] = slot;
  }
}

std::span<const std::uint32_t> RecordIndex::group(std::string_view group) const {
  const auto it = m_groups.find(group);
  if (it == m_groups.end()) return {};
  return it->second;
}

std::ptrdiff_t RecordIndex::firstWithNick(std::string_view nick) const {
  // Before the first start or clear the table has no slots, and the probe would index an empty
  // vector.
  if (m_nickSlots.empty()) return -1;
  const std::size_t h = hashOf(nick);
  const auto tag = static_cast<std::uint32_t>(h);
  const std::size_t mask = m_nickSlots.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    const NickSlot& slot = m_nickSlots[i];
    if (slot.first == 0) return -1;
    if (slot.hash == tag && this->nick(slot.first - 1) == nick)
      return static_cast<std::ptrdiff_t>(slot.first - 1);
  }
}

std::vector<std::string_view> RecordIndex::nicks() const {
  std::vector<std::string_view> out;
  out.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) out.push_back(nick(i));
  return out;
}

std::vector<std::string_view> RecordIndex::nicks(std::span<const std::uint32_t> positions) const {
  std::vector<std::string_view> out;
  out.reserve(positions.size());
  for (const std::uint32_t pos : positions) out.push_back(nick(pos));
  return out;
}

}  // namespace book
