#pragma once

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

// What keeps a parse of outside input safe and quiet: the parser's options, no external
// resources, and no messages on the terminal. The report of what went wrong is left to
// store/parse_report.h.
namespace store {

// A book is outside input: no network, no external DTD, entities left as references
// (never substituted), libxml2's limits on entity expansion left on, and nothing printed.
// Whitespace-only text between elements is dropped; text inside text-only elements stays.
// Short texts are kept inside their node (XML_PARSE_COMPACT): a book is mostly short fields,
// and this saves an allocation each. Such a text must never be changed in place; this DOM
// never does (setText replaces the text nodes, and nothing merges them).
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_COMPACT |
                              XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Installs a loader that refuses every external entity, DTD and other resource a book
// might name, for the span of one parse. The loader is a process-wide setting of libxml2;
// putting the previous one back leaves other users of the library (the benchmarks) as they
// were.
class RefuseExternalEntities {
 public:
  RefuseExternalEntities();
  ~RefuseExternalEntities();
  RefuseExternalEntities(const RefuseExternalEntities&) = delete;
  RefuseExternalEntities& operator=(const RefuseExternalEntities&) = delete;

 private:
  xmlExternalEntityLoader m_previous;
};

// Errors that libxml2 raises outside a parser context (a character the declared encoding
// cannot decode, an encoding it cannot write) go to its process-wide handler, which prints
// them on the terminal. For the span of one parse or one serialisation they are dropped:
// the report comes from the parser context, and a failed save throws. Memory the library
// could not get for its buffers is reported there too, and nowhere else: the parse may then
// end as if its input were empty or ill-formed, so it is kept (outOfMemory).
class SilenceGlobalErrors {
 public:
  SilenceGlobalErrors();
  ~SilenceGlobalErrors();
  SilenceGlobalErrors(const SilenceGlobalErrors&) = delete;
  SilenceGlobalErrors& operator=(const SilenceGlobalErrors&) = delete;

  bool outOfMemory() const { return m_outOfMemory; }

 private:
  static void drop(void* self, xmlErrorPtr e) noexcept;

  xmlStructuredErrorFunc m_previous;
  void* m_previousContext;
  bool m_outOfMemory = false;
};

}  // namespace store
