#pragma once

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <string>

#include "store/xml.h"

// The parse report (ParseError) of a load: gathered from libxml2's error callback while it
// parses, or made for a file that cannot be opened or read.
namespace store {

class BookInput;
struct RecordSink;

// What one parse gathers through the context's error callback. The callback runs inside
// libxml2: it only records, it never throws.
struct LoadState {
  xmlParserCtxt* main = nullptr;
  BookInput* input = nullptr;
  RecordSink* sink = nullptr;  // a streamed parse: where each record goes as it closes
  int readErrno = 0;
  bool haveError = false;
  bool errorFromMain = false;
  // libxml2 reported memory it could not get somewhere in the parse, in any context, or a
  // text past its limit, which it reports in the same way. Some of its handlers then stop
  // the parse without marking the document ill-formed, which would leave a book cut short
  // there: the load fails instead, for want of memory or with the limit's report.
  bool outOfMemory = false;
  bool pastLimit = false;
  ParseError first;
};

// The context's error callback: records the first error of the main document in the
// LoadState that the context's _private points to.
void recordError(void* data, xmlErrorPtr e) noexcept;

// The parser's reason as one line of whole characters. libxml2 ends its messages with a
// line break and may quote the input after one ("CData section not finished\n..."), cut
// after a fixed number of bytes, which can fall inside a character. The report is shown
// as one line, so the line breaks become single blanks, a character cut off at the end of
// a line is dropped and any other broken byte becomes U+FFFD.
std::string oneLineMessage(const char* m);

// libxml2's I/O codes and reasons for the errors a file may give on opening or reading.
ParseError ioReport(const std::string& path, int err);

}  // namespace store
