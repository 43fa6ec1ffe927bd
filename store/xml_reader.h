#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "store/record_table.h"
#include "store/safe_file.h"
#include "store/xml.h"
#include "xml_tree.h"

// Reading a book into a libxml2 document: the file opened and fed to the parser through
// BookInput (which decodes Windows-1251 itself), or a text in memory. Both fill the parse
// report and give a null document for input that is not a well-formed book; neither throws
// for bad input. The same read of a file streamed, without the tree, below; what a book keeps
// of such a read: store/streamed_book.h.
namespace store {

// The book in the file at `path`; `size` is the file's size, a hint for the first save, and
// `stamp`, when given, receives the stamp of the file read, and `digest` the digest of every
// byte read.
// `bytes`, when given, receives the file's bytes as read.
DocPtr readBookFile(const std::string& path, ParseError& report, std::size_t& size,
                    FileStamp* stamp = nullptr, ContentDigest* digest = nullptr,
                    std::string* bytes = nullptr);

// The same read streamed: each child of the root goes into `records` as it closes, and is
// freed before the next one is parsed; the document keeps only its root.
DocPtr streamRecordsOfFile(const std::string& path, ParseError& report, std::size_t& size,
                           FileStamp* stamp, RecordTable& records, std::string* bytes,
                           ContentDigest* digest);

// The book in the UTF-8 text `xml`, which keeps the encoding it declares for saving.
DocPtr readBookText(std::string_view xml, ParseError& report);

}  // namespace store
