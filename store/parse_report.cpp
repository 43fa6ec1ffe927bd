// The parse report: the parser's reason as one readable line, the line of the input in
// error, and libxml2's own codes for the files that cannot be read.
#include "parse_report.h"

#include <cerrno>
#include <cstddef>
#include <string_view>
#include <utility>

#include "text/text.h"
#include "xml_tree.h"

namespace store {
namespace {

// The line of `in` around the parser's position, as much of it as the parser still holds
// in memory (at least the 80 bytes before the position), and at most kAround bytes on
// either side of it, so a book written on one line gives a readable report.
std::string lineAround(const xmlParserInput* in) {
  constexpr std::ptrdiff_t kAround = 200;
  if (in == nullptr || in->base == nullptr || in->cur == nullptr) return {};
  const xmlChar* base = in->base;
  const xmlChar* end = in->end != nullptr ? in->end : in->cur;
  const xmlChar* cur = in->cur < end ? in->cur : end;
  const xmlChar* b = cur;
  // A line ends at "\n", "\r\n" or a lone "\r".
  while (b > base && b[-1] != '\n' && b[-1] != '\r' && cur - b < kAround) --b;
  const xmlChar* e = cur;
  while (e < end && *e != '\n' && *e != '\r' && *e != 0 && e - cur < kAround) ++e;
  while (b < e && text::isContinuation(*b) && b != base) ++b;  // start on a whole character
  while (e > b && e < end && text::isContinuation(*e)) --e;    // end on a whole character
  // The line may be in another encoding that the parser could not decode.
  return text::wellFormed(std::string_view(good(b), static_cast<std::size_t>(e - b)));
}

}  // namespace

std::string oneLineMessage(const char* m) {
  std::string out;
  std::string_view rest = m != nullptr ? m : "";
  while (!rest.empty()) {
    const std::size_t brk = rest.find_first_of("\r\n");
    std::string_view part = rest.substr(0, brk);
    rest = brk == std::string_view::npos ? std::string_view() : rest.substr(brk + 1);
    // A lead byte at the end of the part with fewer continuation bytes than it announces.
    const auto byteFromEnd = [&](std::size_t k) {
      return static_cast<unsigned char>(part[part.size() - 1 - k]);
    };
    std::size_t tail = 0;
    while (tail < part.size() && tail < 3 && text::isContinuation(byteFromEnd(tail))) ++tail;
    if (tail < part.size() && text::sequenceLength(byteFromEnd(tail)) > tail + 1) {
      part.remove_suffix(tail + 1);
    }
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (part.empty()) continue;
    if (!out.empty()) out += ' ';
    out += text::wellFormed(part);
  }
  return out;
}

void recordError(void* data, xmlErrorPtr e) noexcept {
  if (data == nullptr || e == nullptr || e->level < XML_ERR_ERROR) return;
  // Entity contents are parsed by nested contexts that share our _private pointer; their
  // errors count only when the main document gives none.
  auto* ctxt = static_cast<xmlParserCtxt*>(data);
  auto* state = static_cast<LoadState*>(ctxt->_private);
  if (state == nullptr) return;
  if (e->code == XML_ERR_NO_MEMORY) {
    // libxml2 2.9 reports a text past its limit as memory it could not get, in words of
    // its own.
    const std::string_view m = e->message != nullptr ? e->message : "";
    if (m.find("huge text node") != m.npos || m.find("overflow prevented") != m.npos)
      state->pastLimit = true;
    else
      state->outOfMemory = true;
  }
  const bool fromMain = ctxt == state->main && ctxt->inputNr <= 1;
  if (state->errorFromMain || (state->haveError && !fromMain)) return;
  try {
    ParseError r;
    r.errorCode = e->code;
    r.reason = oneLineMessage(e->message);
    r.line = e->line;
    r.linepos = e->int2;
    const xmlParserInput* in = nullptr;
    if (state->main != nullptr && state->main->inputNr > 0) in = state->main->inputTab[0];
    r.srcText = lineAround(in);
    state->first = std::move(r);
    state->haveError = true;
    state->errorFromMain = fromMain;
  } catch (...) {
    // Out of memory while recording: the report falls back to the context's last error.
  }
}

ParseError ioReport(const std::string& path, int err) {
  struct Known {
    int err;
    int code;
    const char* reason;
  };
  static constexpr Known kKnown[] = {
      {EACCES, XML_IO_EACCES, "Permission denied"},
      {EISDIR, XML_IO_EISDIR, "Is a directory"},
      {ENOENT, XML_IO_ENOENT, "No such file or directory"},
      {ENOTDIR, XML_IO_ENOTDIR, "Not a directory"},
      {EMFILE, XML_IO_EMFILE, "Too many open files"},
      {ENAMETOOLONG, XML_IO_ENAMETOOLONG, "File name too long"},
      {EIO, XML_IO_EIO, "Input/output error"},
      {ELOOP, XML_IO_UNKNOWN, "Too many levels of symbolic links"},
  };
  ParseError r;
  r.url = path;
  r.errorCode = XML_IO_UNKNOWN;
  r.reason = "Unknown IO error";
  for (const Known& k : kKnown) {
    if (k.err == err) {
      r.errorCode = k.code;
      r.reason = k.reason;
    }
  }
  return r;
}

}  // namespace store
