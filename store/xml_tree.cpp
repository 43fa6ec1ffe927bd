// The shared owner of the libxml2 documents and the one-time set-up of the library.
#include "xml_tree.h"

#include <mutex>
#include <new>

namespace store {

void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

std::shared_ptr<Tree> emptyTree() {
  initLibrary();
  DocPtr doc(xmlNewDoc(bad("1.0")));
  if (!doc) throw std::bad_alloc();
  return std::make_shared<Tree>(std::move(doc));
}

}  // namespace store
