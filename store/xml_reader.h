#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "store/streamed_book.h"
#include "store/xml.h"
#include "xml_tree.h"

// Reading a book into a libxml2 document: the file opened and fed to the parser through
// BookInput (which decodes Windows-1251 itself), or a text in memory. Both fill the parse
// report and give a null document for input that is not a well-formed book; neither throws
// for bad input. The same read of a file streamed, without the tree: store/streamed_book.h.
namespace store {

// The book in the file at `path`; `size` is the file's size, a hint for the first save, and
// `stamp`, when given, receives the stamp of the file read, and `digest` the digest of every
// byte read.
DocPtr readBookFile(const std::string& path, ParseError& report, std::size_t& size,
                    FileStamp* stamp = nullptr, ContentDigest* digest = nullptr);

// The book in the UTF-8 text `xml`, which keeps the encoding it declares for saving.
DocPtr readBookText(std::string_view xml, ParseError& report);

}  // namespace store
