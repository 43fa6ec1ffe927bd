// The DOM operations of store/xml.h over libxml2's tree: reading and replacing texts,
// walking, adding, replacing and removing elements, and a document's load and save, which
// leave the reading to store/xml_reader.h and the writing to store/serializer.h.
#include "store/xml.h"

#include <libxml/tree.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "store/safe_file.h"
#include "store/serializer.h"
#include "text/failure.h"
#include "text/text.h"
#include "xml_reader.h"
#include "xml_tree.h"

namespace store {
namespace {

void requireNode(const xmlNode* n) {
  if (n == nullptr) throw text::Failure("The element does not exist");
}

}  // namespace

// XML 1.0 allows #x9 #xA #xD and #x20 upwards, without surrogates, U+FFFE and U+FFFF.
void checkText(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    // Printable ASCII and two-byte characters (Cyrillic), the bulk of a book, are allowed
    // as they stand.
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x20 && b < 0x80) {
      ++i;
      continue;
    }
    if (b >= 0xC2 && b <= 0xDF && i + 1 < s.size() &&
        text::isContinuation(static_cast<unsigned char>(s[i + 1]))) {
      i += 2;
      continue;
    }
    const text::Char c = text::decode(s, i);
    if (!c.wellFormed) throw text::Failure("The text is not valid UTF-8");
    const char32_t cp = c.code;
    const bool allowed =
        cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp != 0xFFFE && cp != 0xFFFF);
    if (!allowed) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
      throw text::Failure(std::string("The text contains a character that XML cannot hold (") +
                          code + ")");
    }
    i += c.size;
  }
  if (s.size() > static_cast<std::size_t>(INT_MAX)) throw text::Failure("The text is too long");
}

ChildRange::ChildRange(_xmlNode* parent)
    : m_first(parent != nullptr ? firstElement(parent->children) : nullptr) {}

Element ChildRange::iterator::operator*() const { return Element(m_node); }

// Siblings with children of their own lie far apart in memory, so each step fetches the
// sibling after the new one while the caller reads this one. A parsed element's first
// descendants follow it in memory, so a few lines after it come along: a record's group
// and nick are then at hand when the walk gets there.
ChildRange::iterator& ChildRange::iterator::operator++() {
  m_node = firstElement(m_node->next);
  if (m_node != nullptr && m_node->next != nullptr) {
    constexpr int kLines = 8;  // of 64 bytes: the sibling and about its first four nodes
    const char* ahead = reinterpret_cast<const char*>(m_node->next);
    for (int i = 0; i < kLines; ++i) __builtin_prefetch(ahead + 64 * i);
  }
  return *this;
}

std::string Element::name() const {
  requireNode(m_node);
  return m_node->name != nullptr ? good(m_node->name) : "";
}

std::string Element::text() const {
  std::string s;
  textInto(s);
  return s;
}

void Element::textInto(std::string& buffer) const {
  requireNode(m_node);
  buffer.clear();
  forEachText(m_node, [&](const xmlChar* c) {
    buffer.append(good(c));
    return true;
  });
}

void Element::setText(std::string_view text) {
  requireNode(m_node);
  checkText(text);
  NodePtr fresh;
  if (!text.empty()) {
    fresh.reset(xmlNewDocTextLen(m_node->doc, bad(text.data()), static_cast<int>(text.size())));
    // libxml2 2.9 gives a text node without its content when copying the text fails.
    if (!fresh || fresh->content == nullptr) throw std::bad_alloc();
  }
  while (xmlNode* c = m_node->children) {
    xmlUnlinkNode(c);
    xmlFreeNode(c);
  }
  if (fresh) xmlAddChild(m_node, fresh.release());
}

std::size_t Element::childCount() const {
  requireNode(m_node);
  std::size_t n = 0;
  for (xmlNode* c = firstElement(m_node->children); c != nullptr; c = firstElement(c->next)) ++n;
  return n;
}

Element Element::child(std::size_t pos) const {
  requireNode(m_node);
  xmlNode* c = firstElement(m_node->children);
  for (; c != nullptr && pos > 0; --pos) c = firstElement(c->next);
  return Element(c);
}

namespace {

// A node may go under `parent` if it is an element of the same document and not
// `parent` itself or one of its ancestors.
void checkInsertable(const xmlNode* parent, const xmlNode* node) {
  requireNode(parent);
  requireNode(node);
  if (node->type != XML_ELEMENT_NODE) throw text::Failure("Only elements can be inserted");
  if (node->doc != parent->doc) throw text::Failure("The element belongs to another document");
  for (const xmlNode* a = parent; a != nullptr; a = a->parent) {
    if (a == node) throw text::Failure("An element cannot be inserted into itself");
  }
}

}  // namespace

void Element::appendChild(Element child) {
  checkInsertable(m_node, child.m_node);
  xmlUnlinkNode(child.m_node);
  xmlAddChild(m_node, child.m_node);
}

ChildChange Element::replaceChild(Element newChild, Element oldChild) {
  requireNode(m_node);
  if (!oldChild || oldChild.m_node->parent != m_node) {
    throw text::Failure("The element to replace is not a child of this element");
  }
  checkInsertable(m_node, newChild.m_node);
  ChildChange change;
  if (newChild == oldChild) return change;
  xmlUnlinkNode(newChild.m_node);
  xmlReplaceNode(oldChild.m_node, newChild.m_node);
  change.m_parent = m_node;
  change.m_in = newChild.m_node;
  change.m_out.reset(oldChild.m_node);
  return change;
}

ChildChange Element::removeChild(Element child) {
  requireNode(m_node);
  if (!child || child.m_node->parent != m_node) {
    throw text::Failure("The element to remove is not a child of this element");
  }
  ChildChange change;
  change.m_parent = m_node;
  change.m_next = child.m_node->next;
  xmlUnlinkNode(child.m_node);
  change.m_out.reset(child.m_node);
  return change;
}

void ChildChange::FreeNode::operator()(xmlNode* node) const noexcept { xmlFreeNode(node); }

// Nothing has touched the parent's children since the change, so the neighbours noted
// then are still there. Putting an element beside others allocates nothing and merges
// nothing, so this cannot fail.
void ChildChange::undo() noexcept {
  if (!m_out || m_parent == nullptr) return;
  xmlNode* back = m_out.release();
  if (m_in != nullptr) {
    xmlReplaceNode(m_in, back);
    m_out.reset(m_in);  // the replacing child is now the one out of the tree
  } else if (m_next != nullptr) {
    xmlAddPrevSibling(m_next, back);
  } else {
    xmlAddChild(m_parent, back);
  }
  m_parent = m_next = m_in = nullptr;
}

Document::Document() : m_tree(emptyTree()) {}

Document::Document(std::shared_ptr<Tree> tree) : m_tree(std::move(tree)) {}

Document::~Document() = default;

void Document::loadFile(const std::string& path, FileStamp* read) {
  std::size_t size = 0;
  DocPtr doc = readBookFile(path, m_error, size, read);
  m_tree = doc ? std::make_shared<Tree>(std::move(doc), size) : emptyTree();
}

void Document::loadText(std::string_view xml) {
  DocPtr doc = readBookText(xml, m_error);
  m_tree = doc ? std::make_shared<Tree>(std::move(doc), xml.size()) : emptyTree();
}

Element Document::documentElement() const { return Element(xmlDocGetRootElement(m_tree->doc())); }

Element Document::createElement(std::string_view name) {
  const std::string n(name);
  if (n.empty() || n.size() != std::strlen(n.c_str()) || xmlValidateName(bad(n.c_str()), 0) != 0) {
    throw text::Failure("Invalid element name: \"" + n + "\"");
  }
  xmlNode* holder = m_tree->limbo();
  xmlNode* node = xmlNewDocNode(m_tree->doc(), nullptr, bad(n.c_str()), nullptr);
  if (node == nullptr) throw std::bad_alloc();
  xmlAddChild(holder, node);
  return Element(node);
}

namespace {

std::string serializeTree(Tree& tree) {
  try {
    std::string book = serializeDocument(tree.doc(), tree.sizeHint());
    tree.setSizeHint(book.size());
    return book;
  } catch (const std::bad_alloc&) {
    throw text::Failure("Unable to serialise the phone book: not enough memory");
  }
}

}  // namespace

std::string Document::serialize() const { return serializeTree(*m_tree); }

std::string Document::declaredEncoding() const {
  const xmlDoc* doc = m_tree->doc();
  return doc->encoding != nullptr ? good(doc->encoding) : "";
}

void Document::save(const std::string& path, const ReplaceCheck& check, FileStamp* written) const {
  if (path.empty()) throw text::Failure("Unable to write the phone book: no file name is given");
  replaceFileContent(path, serializeTree(*m_tree), check, written);
}

}  // namespace store
