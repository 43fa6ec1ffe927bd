#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <string_view>

// The libxml2 side of the DOM that store/xml.h wraps: each libxml2 object in its
// unique_ptr, the casts between libxml2's bytes and ours, and Tree, the shared owner of one
// document. Only the files of this folder include it; everything else sees store/xml.h.
namespace store {

struct DocDeleter {
  void operator()(xmlDoc* d) const noexcept { xmlFreeDoc(d); }
};
struct NodeDeleter {
  void operator()(xmlNode* n) const noexcept { xmlFreeNode(n); }
};
struct CtxtDeleter {
  void operator()(xmlParserCtxt* c) const noexcept { xmlFreeParserCtxt(c); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;
using NodePtr = std::unique_ptr<xmlNode, NodeDeleter>;
using CtxtPtr = std::unique_ptr<xmlParserCtxt, CtxtDeleter>;

// Our bytes as libxml2's, and back.
inline const xmlChar* bad(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
inline const char* good(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

// Sets libxml2 up once for the process, before its first parse or document.
void initLibrary();

// Throws text::Failure for a text that an element may not hold (Element::setText's check):
// one that is not UTF-8, holds a character XML cannot hold, or is too long for libxml2.
void checkText(std::string_view s);

// The first element among `n` and its following siblings, or null.
inline xmlNode* firstElement(xmlNode* n) {
  while (n != nullptr && n->type != XML_ELEMENT_NODE) n = n->next;
  return n;
}

inline bool isText(const xmlNode* n) {
  return n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE;
}

// Calls f(content) for each text and CDATA node inside `top`, in document order, while f
// returns true. Entity references are not entered: a book's own DTD may declare entities,
// and their content is not read as text (it is kept as a reference and written back so).
template <class F>
void forEachText(const xmlNode* top, F&& f) {
  const xmlNode* n = top->children;
  while (n != nullptr) {
    if (isText(n)) {
      if (n->content != nullptr && !f(n->content)) return;
    } else if (n->type == XML_ELEMENT_NODE && n->children != nullptr) {
      n = n->children;
      continue;
    }
    while (n != top && n->next == nullptr) n = n->parent;
    if (n == top) return;
    n = n->next;
  }
}

// Owns one libxml2 document for the Document that loaded it. Elements made by createElement and not
// yet attached wait under a holder node outside the document (the limbo), so they are freed with
// the tree if nobody attaches them.
class Tree {
 public:
  explicit Tree(DocPtr doc, std::size_t sizeHint = 0)
      : m_doc(std::move(doc)), m_sizeHint(sizeHint) {}
  ~Tree() { m_limbo.reset(); }  // before the document: its nodes use the document's names
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  xmlDoc* doc() const { return m_doc.get(); }
  std::size_t sizeHint() const { return m_sizeHint; }
  void setSizeHint(std::size_t n) { m_sizeHint = n; }
  xmlNode* limbo() {
    if (!m_limbo) {
      m_limbo.reset(xmlNewDocNode(m_doc.get(), nullptr, bad("limbo"), nullptr));
      if (!m_limbo) throw std::bad_alloc();
    }
    return m_limbo.get();
  }

 private:
  DocPtr m_doc;
  NodePtr m_limbo;
  std::size_t m_sizeHint = 0;
};

// A new document with no content, its own tree.
std::shared_ptr<Tree> emptyTree();

}  // namespace store
