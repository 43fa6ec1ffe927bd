#include "book_bytes.h"

#include <algorithm>
#include <utility>

#include "invariants.h"
#include "xml_bytes.h"

namespace store {
namespace {

std::size_t unitSize(CodeUnits units) { return units == CodeUnits::Bytes ? 1 : 2; }

}  // namespace

BookBytes::BookBytes(std::string bytes, const BookSpans& spans, CodeUnits units,
                     OutputEncoding encoding, bool ownLines)
    : m_bytes(std::move(bytes)),
      m_selfClosing(spans.rootSelfClosing),
      m_ownLines(ownLines),
      m_units(units),
      m_encoding(std::move(encoding)) {
  const auto span = [](std::size_t from, std::size_t to) { return Piece{from, to - from, 0}; };
  m_head = span(0, spans.rootOpenEnd);
  m_records.reserve(spans.records.size());
  std::size_t at = spans.rootOpenEnd;
  for (const RecordSpan& r : spans.records) {
    m_records.push_back(Placed{span(at, r.lead), span(r.lead, r.begin), span(r.begin, r.end)});
    at = r.end;
  }
  // The blanks before the root's end tag stay before it when records are appended.
  std::size_t closeLead = std::max(at, spans.rootCloseBegin);
  const std::size_t unit = unitSize(m_units);
  while (m_ownLines && closeLead >= at + unit && isSpace(m_bytes.data() + closeLead - unit))
    closeLead -= unit;
  m_inner = span(at, closeLead);
  // Bytes after the document (a NUL and what follows it) are no part of the book: the whole
  // writer, which writes only what the parser read, leaves them out as well.
  m_tail = span(closeLead, spans.documentEnd);
  m_rootTagName = rootNameBytes(spans.rootOpenEnd);
  if (m_ownLines) m_newLead = fresh(encodeMarkup("\n  ", m_encoding));
}

std::string_view BookBytes::view(const Piece& p) const {
  const std::string& chunk = p.chunk == 0 ? m_bytes : m_fresh[p.chunk - 1];
  return std::string_view(chunk).substr(p.offset, p.length);
}

BookBytes::Piece BookBytes::fresh(std::string bytes) {
  const std::uint64_t length = bytes.size();
  m_fresh.push_back(std::move(bytes));
  return Piece{0, length, static_cast<std::uint32_t>(m_fresh.size())};
}

// The root's name as its start tag writes it, in the file's own encoding: '<' stands in no
// attribute value, so the last '<' before the end of the start tag opens it.
std::string BookBytes::rootNameBytes(std::size_t openEnd) const {
  const std::size_t unit = unitSize(m_units);
  const auto is = [&](std::size_t at, char c) {
    if (m_units == CodeUnits::Utf16LE) return m_bytes[at] == c && m_bytes[at + 1] == 0;
    if (m_units == CodeUnits::Utf16BE) return m_bytes[at] == 0 && m_bytes[at + 1] == c;
    return m_bytes[at] == c;
  };
  std::size_t open = openEnd;
  while (open >= unit && !is(open - unit, '<')) open -= unit;
  if (open < unit) return {};
  std::size_t end = open;
  while (end + unit <= openEnd && !isSpace(m_bytes.data() + end) && !is(end, '/') && !is(end, '>'))
    end += unit;
  return m_bytes.substr(open, end - open);
}

bool BookBytes::isSpace(const char* unit) const {
  char c = unit[0];
  if (m_units == CodeUnits::Utf16LE) {
    if (unit[1] != 0) return false;
  } else if (m_units == CodeUnits::Utf16BE) {
    if (unit[0] != 0) return false;
    c = unit[1];
  }
  return xml_bytes::isBlank(static_cast<unsigned char>(c));
}

bool BookBytes::startsWithSpace(const Piece& p) const {
  const std::string_view v = view(p);
  return v.size() >= unitSize(m_units) && isSpace(v.data());
}

bool BookBytes::endsWithTag(const Piece& p) const {
  const std::string_view v = view(p);
  const std::size_t unit = unitSize(m_units);
  if (v.size() < unit) return false;
  const std::string_view last = v.substr(v.size() - unit);
  if (m_units == CodeUnits::Utf16LE) return last[0] == '>' && last[1] == 0;
  if (m_units == CodeUnits::Utf16BE) return last[0] == 0 && last[1] == '>';
  return last[0] == '>';
}

std::vector<std::string_view> BookBytes::pieces() const {
  std::vector<std::string_view> out;
  Piece run{};
  bool open = false;
  const auto add = [&](const Piece& p) {
    if (p.length == 0) return;
    if (open && p.chunk == run.chunk && p.offset == run.offset + run.length) {
      run.length += p.length;
      return;
    }
    if (open) out.push_back(view(run));
    run = p;
    open = true;
  };
  add(m_head);
  for (const Placed& r : m_records) {
    add(r.gap);
    add(r.lead);
    add(r.element);
  }
  add(m_inner);
  add(m_tail);
  if (open) out.push_back(view(run));
  return out;
}

BookBytes::Undo BookBytes::replace(std::size_t pos, std::string element) {
  Undo u;
  u.kind = Undo::Kind::Replace;
  u.serial = m_changes + 1;
  u.pos = pos;
  u.element = m_records.at(pos).element;
  m_records[pos].element = fresh(std::move(element));
  m_changes = u.serial;
  return u;
}

BookBytes::Undo BookBytes::remove(std::size_t pos) {
  const Placed gone = m_records.at(pos);
  Undo u;
  u.kind = Undo::Kind::Remove;
  u.serial = m_changes + 1;
  u.pos = pos;
  u.gap = gone.gap;
  u.lead = gone.lead;
  u.element = gone.element;
  u.head = m_head;
  u.inner = m_inner;
  u.tail = m_tail;
  u.selfClosing = m_selfClosing;
  // The record stays in place until every new piece is made: a piece that cannot be made
  // leaves the book as it was.
  try {
    // What stood before the record that is not blanks stays, before what came after it;
    // so do the blanks before the record when they end a text.
    if (gone.gap.length != 0) {
      Piece& next = pos + 1 < m_records.size() ? m_records[pos + 1].gap : m_inner;
      u.neighbourChanged = true;
      u.neighbour = next;
      std::string joined(view(gone.gap));
      if (!endsWithTag(gone.gap)) joined += view(gone.lead);
      joined += view(next);
      next = fresh(std::move(joined));
    }
    if (m_records.size() == 1 && m_inner.length == 0) closeEmptyRoot();
  } catch (...) {
    putBack(u);
    throw;
  }
  m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(pos));
  m_changes = u.serial;
  return u;
}

// A root left with nothing but blanks is written as one empty-element tag, as the whole
// writer writes it: <parent>\n</parent> becomes <parent/>.
void BookBytes::closeEmptyRoot() {
  const std::size_t unit = unitSize(m_units);
  std::string_view tail = view(m_tail);
  std::size_t at = 0;
  while (at + unit <= tail.size() && isSpace(tail.data() + at)) at += unit;
  const std::string endTag =
      encodeMarkup("</", m_encoding) + m_rootTagName + encodeMarkup(">", m_encoding);
  if (tail.substr(at, endTag.size()) != endTag || m_head.length < unit) return;
  std::string head(view(m_head).substr(0, m_head.length - unit));
  head += encodeMarkup("/>", m_encoding);
  Piece rest = m_tail;
  rest.offset += at + endTag.size();
  rest.length -= at + endTag.size();
  m_head = fresh(std::move(head));
  m_tail = rest;
  m_selfClosing = true;
}

BookBytes::Undo BookBytes::append(std::string element) {
  Undo u;
  u.kind = Undo::Kind::Append;
  u.serial = m_changes + 1;
  u.pos = m_records.size();
  u.head = m_head;
  u.inner = m_inner;
  u.tail = m_tail;
  u.selfClosing = m_selfClosing;
  const std::size_t unit = unitSize(m_units);
  try {
    if (m_selfClosing) {
      // <parent/> opens as <parent> and gets its end tag on a line of its own.
      std::string head(view(m_head).substr(0, m_head.length - 2 * unit));
      head += encodeMarkup(">", m_encoding);
      std::string tail = encodeMarkup("\n</", m_encoding) + m_rootTagName;
      tail += encodeMarkup(">", m_encoding);
      tail += view(m_tail);
      m_head = fresh(std::move(head));
      m_tail = fresh(std::move(tail));
      m_selfClosing = false;
    } else if (m_ownLines && m_records.empty() && !startsWithSpace(m_tail)) {
      std::string tail = encodeMarkup("\n", m_encoding);
      tail += view(m_tail);
      m_tail = fresh(std::move(tail));
    }
    // What followed the last record inside the root (a comment) now stands before this one.
    m_records.push_back(Placed{m_inner, m_newLead, fresh(std::move(element))});
  } catch (...) {
    putBack(u);
    throw;
  }
  m_inner = Piece{};
  m_changes = u.serial;
  return u;
}

// The root's pieces as `u` found them. A chunk made for a change that failed stays unused
// until the book is read or written again, as the chunks of a change taken back do.
void BookBytes::putBack(const Undo& u) noexcept {
  m_head = u.head;
  m_inner = u.inner;
  m_tail = u.tail;
  m_selfClosing = u.selfClosing;
  if (u.neighbourChanged) {
    Piece& next = u.pos + 1 < m_records.size() ? m_records[u.pos + 1].gap : m_inner;
    next = u.neighbour;
  }
}

// Each change is taken back before another is made, so the places it noted still hold.
// Putting a record back needs no new memory: the vector kept its capacity.
void BookBytes::undo(const Undo& u) noexcept {
  STORE_INVARIANT(u.serial == m_changes && m_changes > 0);
  --m_changes;
  switch (u.kind) {
    case Undo::Kind::Replace:
      m_records[u.pos].element = u.element;
      break;
    case Undo::Kind::Remove:
      m_records.insert(m_records.begin() + static_cast<std::ptrdiff_t>(u.pos),
                       Placed{u.gap, u.lead, u.element});
      putBack(u);
      break;
    case Undo::Kind::Append:
      m_records.pop_back();
      putBack(u);
      break;
  }
}

bool BookBytes::holdsElementAt(std::size_t pos) const {
  if (pos >= m_records.size()) return false;
  const std::string_view v = view(m_records[pos].element);
  const std::size_t unit = unitSize(m_units);
  if (v.size() < 2 * unit) return false;
  const std::size_t lt = m_units == CodeUnits::Utf16BE ? 1 : 0;
  return v[lt] == '<' && endsWithTag(m_records[pos].element);
}

}  // namespace store
