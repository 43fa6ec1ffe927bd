#include "store/streamed_book.h"

#include <libxml/tree.h>

#include "xml_reader.h"
#include "xml_tree.h"

namespace store {
namespace {

// What a book gives beside its records: the root's name, the encoding of its saves.
void describe(const xmlDoc* doc, StreamedBook& out) {
  const xmlNode* root = xmlDocGetRootElement(doc);
  out.rootName = root != nullptr && root->name != nullptr ? good(root->name) : "";
  out.encoding = doc->encoding != nullptr ? good(doc->encoding) : "";
}

}  // namespace

bool streamBookFile(const std::string& path, ParseError& report, StreamedBook& out,
                    FileStamp* stamp, ContentDigest* digest) {
  DocPtr doc = streamRecordsOfFile(path, report, out.size, stamp, out.records, &out.bytes, digest);
  if (!doc) return false;
  describe(doc.get(), out);
  out.records.shrinkToFit();
  return true;
}

}  // namespace store
