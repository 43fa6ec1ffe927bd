#include "kept_children.h"

#include <libxml/tree.h>

#include <new>
#include <optional>

#include "parse_guards.h"
#include "store/record_fields.h"
#include "text/windows1251.h"
#include "xml_bytes.h"
#include "xml_tree.h"

namespace store {
namespace {

// The text of `node` when it is an element named `name` in no namespace; "" otherwise.
std::string textNamed(const xmlNode* node, std::string_view name) {
  if (node->type != XML_ELEMENT_NODE || node->ns != nullptr || good(node->name) != name) return {};
  std::string value;
  forEachText(node, [&](const xmlChar* t) {
    value += good(t);
    return true;
  });
  return value;
}

constexpr std::size_t kFirstKept = record::position(record::Field::Description);
constexpr std::string_view kDescription = record::elementName(record::Field::Description);

// Whether the element whose bytes start at `at` is named `name` (followed by '>', '/' or
// white space). Both encodings a record's bytes come in hold ASCII as ASCII.
bool named(std::string_view bytes, std::string_view name) {
  if (bytes.size() <= name.size() + 1 || bytes[0] != '<' || bytes.substr(1, name.size()) != name)
    return false;
  const char stop = bytes[name.size() + 1];
  return stop == '>' || stop == '/' || xml_bytes::isBlank(static_cast<unsigned char>(stop));
}

}  // namespace

// The record's bytes scan as a document of their own, whose root is the record.
KeptChildren keptChildrenOf(std::string_view element) {
  KeptChildren kept;
  const std::optional<BookSpans> spans = scanBookSpans(element);
  if (!spans || spans->records.size() <= kFirstKept) return kept;
  std::size_t first = kFirstKept;
  const RecordSpan& at = spans->records[first];
  if (named(element.substr(at.begin), kDescription)) ++first;
  if (first >= spans->records.size()) return kept;
  const std::size_t from = spans->records[first].lead;
  const std::size_t to = spans->records.back().end;
  kept.bytes = std::string(element.substr(from, to - from));
  kept.count = spans->records.size() - first;
  return kept;
}

std::string withKeptChildren(std::string element, const KeptChildren& kept) {
  if (kept.count == 0) return element;
  const std::string_view name = record::kRecordName;
  for (const std::string& end :
       {"\n  </" + std::string(name) + ">", "</" + std::string(name) + ">"}) {
    if (element.size() >= end.size() &&
        std::string_view(element).substr(element.size() - end.size()) == end) {
      element.insert(element.size() - end.size(), kept.bytes);
      return element;
    }
  }
  // A record written as an empty element has no fields; no record the writer builds is one.
  return element;
}

// The old record is read as a document of its own, whose root it is; the record built in
// its place there is written by the whole writer's own walk.
std::optional<std::string> replacementBytes(std::string_view element, const OutputEncoding& enc,
                                            const record::Content& content) {
  Document doc;
  doc.loadText(enc.kind == OutputEncoding::Kind::Windows1251 ? text::windows1251::toUtf8(element)
                                                             : std::string(element));
  if (doc.parseError().errorCode != 0) return std::nullopt;
  const Element old = doc.documentElement();
  bool holdsText = false;
  for (const xmlNode* c = old.raw()->children; c != nullptr && !holdsText; c = c->next)
    holdsText = c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE ||
                c->type == XML_ENTITY_REF_NODE;
  if (!holdsText) return std::nullopt;
  return serializeElement(replacementRecord(doc, content, old), enc);
}

// The kept children are read as a document of their own, under a root around them, in the
// book's encoding and under the guards of every parse of a book.
std::string keptText(std::string_view element, const OutputEncoding& enc, std::string_view name) {
  const KeptChildren kept = keptChildrenOf(element);
  if (kept.count == 0) return {};
  std::string open = "<";
  open += name;
  if (kept.bytes.find(open) == std::string::npos) return {};
  const std::string bytes = "<r>" + kept.bytes + "</r>";
  initLibrary();
  const RefuseExternalEntities noEntities;
  const SilenceGlobalErrors quiet;
  const DocPtr doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                 enc.name.c_str(), kParseOptions));
  if (!doc) return {};
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (root == nullptr) return {};
  for (xmlNode* c = firstElement(root->children); c != nullptr; c = firstElement(c->next))
    if (std::string value = textNamed(c, name); !value.empty()) return value;
  return {};
}

namespace {

// The kept children of `record`: from the first kept element to the last, what stands
// between them included.
struct KeptNodes {
  xmlNode* first = nullptr;
  xmlNode* last = nullptr;
  std::size_t count = 0;
};

KeptNodes keptNodesOf(const xmlNode* record) {
  KeptNodes kept;
  std::size_t pos = 0;
  for (xmlNode* c = record->children; c != nullptr; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    const bool description = pos == kFirstKept && c->ns == nullptr && good(c->name) == kDescription;
    if (pos >= kFirstKept && !description) {
      if (kept.first == nullptr) kept.first = c;
      kept.last = c;
      ++kept.count;
    }
    ++pos;
  }
  return kept;
}

}  // namespace

std::string keptText(Element record, std::string_view name) {
  const KeptNodes kept = keptNodesOf(record.raw());
  for (xmlNode* c = kept.first; c != nullptr; c = c == kept.last ? nullptr : c->next)
    if (std::string value = textNamed(c, name); !value.empty()) return value;
  return {};
}

namespace {

// Whether `copy` holds all of `node`: libxml2 2.9 leaves out a text, an attribute or a child
// it found no memory for, and still gives the copy.
bool copiedWhole(const xmlNode* node, const xmlNode* copy) {
  if ((node->content == nullptr) != (copy->content == nullptr)) return false;
  const auto same = [](const xmlNode* a, const xmlNode* b) {
    for (; a != nullptr && b != nullptr; a = a->next, b = b->next)
      if (!copiedWhole(a, b)) return false;
    return a == nullptr && b == nullptr;
  };
  if (!same(node->children, copy->children)) return false;
  if (node->type != XML_ELEMENT_NODE) return true;
  const xmlAttr* a = node->properties;
  const xmlAttr* b = copy->properties;
  for (; a != nullptr && b != nullptr; a = a->next, b = b->next)
    if (!same(a->children, b->children)) return false;
  return a == nullptr && b == nullptr;
}

}  // namespace

// Copies, so that a change of the record taken back finds the old record whole. A copy cut
// short by a failed allocation is a failure, never a record with less in it.
std::size_t copyKeptChildren(Element from, Element to) {
  const KeptNodes kept = keptNodesOf(from.raw());
  for (xmlNode* c = kept.first; c != nullptr; c = c == kept.last ? nullptr : c->next) {
    NodePtr copy(xmlDocCopyNode(c, to.raw()->doc, 1));
    if (!copy || !copiedWhole(c, copy.get())) throw std::bad_alloc();
    xmlAddChild(to.raw(), copy.release());
  }
  return kept.count;
}

}  // namespace store
