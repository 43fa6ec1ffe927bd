/*
 * Keeps a book as an XML tree and edits the root's children in place. Each edit hands back an Undo
 * holding either the appended element or the root's ChildChange, and undo() picks its way by which
 * one is set.
 */
#include "book_tree.h"

#include <libxml/tree.h>

#include <utility>

#include "kept_children.h"
#include "store/serializer.h"
#include "text/failure.h"

namespace store {

BookTree::BookTree(std::unique_ptr<Document> doc) : m_doc(std::move(doc)) {}

std::size_t BookTree::recordCount() const { return m_doc->documentElement().childCount(); }

Element BookTree::record(std::size_t pos) const {
  const Element found = m_doc->documentElement().child(pos);
  // With three records, position 3 throws here, before replace or remove has touched the root.
  if (!found) throw text::Failure("There is no record at position " + std::to_string(pos));
  return found;
}

BookTree::Undo BookTree::append(const record::Content& content) {
  Undo u;
  u.appended = createRecord(*m_doc, content);
  m_doc->documentElement().appendChild(u.appended);
  return u;
}

BookTree::Undo BookTree::replace(std::size_t pos, const record::Content& content,
                                 std::size_t& kept) {
  const Element old = record(pos);
  // Built while the old record is still in place, so a throw here comes before the swap.
  const Element fresh = replacementRecord(*m_doc, content, old, &kept);
  Undo u;
  u.change = m_doc->documentElement().replaceChild(fresh, old);
  return u;
}

BookTree::Undo BookTree::remove(std::size_t pos) {
  Undo u;
  u.change = m_doc->documentElement().removeChild(record(pos));
  return u;
}

// The appended record is the root's last child: an element added at the end merges with
// nothing.
void BookTree::undo(Undo& u) noexcept {
  if (u.appended) {
    xmlNode* node = u.appended.raw();
    // xmlFreeNode does not detach a node, so without this the root would still point at freed
    // memory.
    xmlUnlinkNode(node);
    xmlFreeNode(node);
    // Cleared so that a second undo cannot free the node again.
    u.appended = Element();
    return;
  }
  u.change.undo();
}

std::string BookTree::keptText(std::size_t pos, std::string_view name) const {
  return store::keptText(record(pos), name);
}

}  // namespace store
