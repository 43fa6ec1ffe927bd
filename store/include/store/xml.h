#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "store/safe_file.h"

struct _xmlNode;
struct _xmlDoc;

// A small XML DOM over libxml2 with just the operations the phone book needs. A Document
// owns its tree; Element is a light, non-owning handle into it. Texts are UTF-8 here; the
// file's own encoding applies only when reading and writing files. No libxml2 type leaves
// this folder. Every failing operation other than a load throws text::Failure with a clear
// text; a load never throws for bad input and tells what went wrong in the parse report
// (it throws std::bad_alloc only when memory runs out).
namespace store {

class Tree;  // shared owner of one libxml2 document

// The report of the last load. errorCode is 0 after a successful load; the codes and
// reasons are libxml2's own. A file that cannot be opened or read gets libxml2's I/O code
// for it (XML_IO_ENOENT, XML_IO_EACCES, ...) with line and linepos 0. line and linepos
// count from 1, linepos in characters; srcText is the line in error, at most 200 bytes on
// either side of the position.
struct ParseError {
  std::int32_t errorCode = 0;
  std::string url;
  std::string reason;
  std::string srcText;
  std::int32_t line = 0;
  std::int32_t linepos = 0;
};

class Element;

// One replace or remove among an element's children, held open until it is known to stay:
// the child that left the tree is kept, with the exact place it had (beside the same
// nodes, comments and processing instructions included), so that undo() can put the tree
// back as it was. Dropping the change frees whichever child is then out of the tree. Like
// Element, it is valid while its tree lives.
class ChildChange {
 public:
  ChildChange() = default;
  ChildChange(ChildChange&&) noexcept = default;
  ChildChange& operator=(ChildChange&&) noexcept = default;
  ~ChildChange() = default;

  // Puts the tree back as it was before the change; a second call does nothing.
  void undo() noexcept;

 private:
  friend class Element;
  struct FreeNode {
    void operator()(_xmlNode* node) const noexcept;
  };
  _xmlNode* m_parent = nullptr;  // whose child changed; null once undone
  _xmlNode* m_next = nullptr;    // the node a removed child stood before; null at the end
  _xmlNode* m_in = nullptr;      // the child that took the old one's place (a replace)
  std::unique_ptr<_xmlNode, FreeNode> m_out;  // the child out of the tree
};

// Forward range over the element children of an element, in document order. Walks the
// linked child list; never indexes from the first child.
class ChildRange {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Element;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Element;
    iterator() = default;
    explicit iterator(_xmlNode* n) : m_node(n) {}
    Element operator*() const;
    iterator& operator++();
    iterator operator++(int) {
      auto old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator& o) const { return m_node == o.m_node; }

   private:
    _xmlNode* m_node = nullptr;
  };
  explicit ChildRange(_xmlNode* parent);
  iterator begin() const { return iterator(m_first); }
  iterator end() const { return iterator(); }

 private:
  _xmlNode* m_first = nullptr;
};

// A handle to one element. Valid while its tree lives. A default handle is "no node".
class Element {
 public:
  Element() = default;
  explicit Element(_xmlNode* node) : m_node(node) {}
  explicit operator bool() const { return m_node != nullptr; }
  bool operator==(const Element& o) const { return m_node == o.m_node; }

  std::string name() const;
  // All text inside the element, in document order (CDATA included). References to
  // entities that a book's own DTD declares are kept as references and read as no text.
  std::string text() const;
  // The same text into a caller's buffer, reused across calls (no allocation per call once
  // the buffer is large enough).
  void textInto(std::string& buffer) const;
  // Replaces the whole content by `text`, taken literally (no markup is parsed). Throws
  // for text that is not UTF-8 or holds a character XML cannot (a control character), which
  // would make the written book unreadable.
  void setText(std::string_view text);

  // Number of element children (whitespace between elements is dropped on load). Only
  // elements count: comments and processing instructions stay in the file but are not
  // children here, nor is text.
  std::size_t childCount() const;
  // The child at `pos` counted from 0, or no node past the end. Walks from the first child:
  // for walks over all children use children().
  Element child(std::size_t pos) const;
  ChildRange children() const { return ChildRange(m_node); }

  void appendChild(Element child);
  // `newChild` takes the place of `oldChild`, which leaves the tree; it is freed when the
  // returned change is dropped, unless the change is undone.
  ChildChange replaceChild(Element newChild, Element oldChild);
  // Removes `child`; the children after it move up one position. It is freed when the
  // returned change is dropped, unless the change is undone.
  ChildChange removeChild(Element child);

  _xmlNode* raw() const { return m_node; }

 private:
  _xmlNode* m_node = nullptr;
};

class Document {
 public:
  // A new empty document that shares nothing with any other.
  Document();
  // The document of `tree`, a tree the store has read itself.
  explicit Document(std::shared_ptr<Tree> tree);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Synchronous loads; they replace the tree and never throw for bad input: parseError()
  // tells. Memory running out throws std::bad_alloc, the tree left as it was. A phone-book
  // file is outside input: no network, no DTD, no entity substitution. `read`, when given,
  // receives the stamp of the file the book was read from (only after a load that
  // succeeded).
  void loadFile(const std::string& path, FileStamp* read = nullptr);
  void loadText(std::string_view xml);
  const ParseError& parseError() const { return m_error; }

  // The root element, or no node.
  Element documentElement() const;
  // A new element of this document, attached nowhere yet.
  Element createElement(std::string_view name);
  // Writes the whole document, declaration included, in the encoding it declares (UTF-8
  // without a declaration, and UTF-8 declared as such when the declared encoding would not
  // read back unchanged: see store/serializer.h), replacing the file safely: the old file
  // or the new one, whole. `check` and `written` as for replaceFileContent.
  void save(const std::string& path, const ReplaceCheck& check = {},
            FileStamp* written = nullptr) const;
  // The document serialised as save() would write it.
  std::string serialize() const;
  // The encoding the document keeps for its saves: the one declared, or the one its file
  // was read in; "" when none.
  std::string declaredEncoding() const;

 private:
  std::shared_ptr<Tree> m_tree;
  ParseError m_error;
};

}  // namespace store
