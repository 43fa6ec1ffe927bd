// The guards around one parse: the refusing entity loader and the silenced global errors.
#include "parse_guards.h"

namespace store {
namespace {

// Returning null is how a libxml2 loader says it has nothing to give, so no resource is opened.
xmlParserInputPtr refuseExternal(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

}  // namespace

// The initializer saves the old loader before the body replaces it, so nested guards must end in
// reverse order.
RefuseExternalEntities::RefuseExternalEntities() : m_previous(xmlGetExternalEntityLoader()) {
  xmlSetExternalEntityLoader(refuseExternal);
}

RefuseExternalEntities::~RefuseExternalEntities() { xmlSetExternalEntityLoader(m_previous); }

SilenceGlobalErrors::SilenceGlobalErrors()
    : m_previous(xmlStructuredError), m_previousContext(xmlStructuredErrorContext) {
  // Passing this lets the static callback reach the flag of this very guard.
  xmlSetStructuredErrorFunc(this, drop);
}

void SilenceGlobalErrors::drop(void* self, xmlErrorPtr e) noexcept {
  if (e != nullptr && e->code == XML_ERR_NO_MEMORY)
    static_cast<SilenceGlobalErrors*>(self)->m_outOfMemory = true;
}

SilenceGlobalErrors::~SilenceGlobalErrors() {
  // Handler and context go back as a pair; a leftover context would point to a destroyed guard.
  xmlSetStructuredErrorFunc(m_previousContext, m_previous);
}

}  // namespace store
