/*
 * Loads one file three ways, by streaming, through the tree and as a plain `Document`, and returns
 * the first mismatch as text. `difference` drives the work: it compares the parse reports with
 * `reportDiff`, then the books' bytes, stamps, roots and encodings, then each record pair with
 * `recordDiff`. The order matters, since equal counts are established before anything is indexed,
 * and an empty string from a helper lets the comparison go on.
 */
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "store/record_fields.h"
#include "store/safe_file.h"
#include "store/streamed_book.h"
#include "store/xml.h"
#include "tests/support/book_through_tree.h"

// The streamed load of a book file held against the load through the whole tree (and
// against Document::loadFile's report): the first difference as a line of text, or "" when
// the two agree on everything. Shared by the store's tests and the streamed load's fuzzer.
namespace same_load {

// The quotes make an empty value or trailing blanks visible in a message; the text itself is not
// escaped.
inline std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Returns at the first unequal field, with the value from `a` before the one from `b`, such as
// "line: 3 / 4".
inline std::string reportDiff(const store::ParseError& a, const store::ParseError& b) {
  const auto num = [](const char* what, long x, long y) {
    return what + std::string(": ") + std::to_string(x) + " / " + std::to_string(y);
  };
  const auto text = [](const char* what, const std::string& x, const std::string& y) {
    return what + std::string(": ") + inQuotes(x) + " / " + inQuotes(y);
  };
  if (a.errorCode != b.errorCode) return num("code", a.errorCode, b.errorCode);
  if (a.url != b.url) return text("url", a.url, b.url);
  if (a.reason != b.reason) return text("reason", a.reason, b.reason);
  if (a.srcText != b.srcText) return text("srcText", a.srcText, b.srcText);
  if (a.line != b.line) return num("line", a.line, b.line);
  if (a.linepos != b.linepos) return num("linepos", a.linepos, b.linepos);
  return "";
}

inline std::string recordDiff(const store::RecordView& a, const store::RecordView& b) {
  using store::record::Field;
  if (a.fieldCount() != b.fieldCount())
    return "fields " + std::to_string(a.fieldCount()) + " / " + std::to_string(b.fieldCount());
  // The bound is inclusive, so `Adress` is compared too. The cast back to `Field` relies on
  // enumerator values matching their positions.
  for (std::size_t f = 0; f <= store::record::position(Field::Adress); ++f) {
    const auto field = static_cast<Field>(f);
    if (a.text(field) != b.text(field))
      return "text " + std::to_string(f) + " " + inQuotes(a.text(field)) + " / " +
             inQuotes(b.text(field));
  }
  for (Field list : {Field::Emails, Field::Phones}) {
    const std::string name = list == Field::Emails ? "mail " : "phone item ";
    // Unequal counts return here, so the loop below, bounded by the count of `a`, also stays in
    // range for `b`. Two addresses against three give "mail count 2 / 3".
    if (a.itemCount(list) != b.itemCount(list))
      return name + "count " + std::to_string(a.itemCount(list)) + " / " +
             std::to_string(b.itemCount(list));
    for (std::size_t i = 0; i < a.itemCount(list); ++i)
      if (a.item(list, i) != b.item(list, i))
        return name + std::to_string(i) + " " + inQuotes(a.item(list, i)) + " / " +
               inQuotes(b.item(list, i));
  }
  return "";
}

// "streamed / tree" for each difference; `file` is the file's content.
inline std::string difference(const std::string& path, std::string_view file) {
  store::ParseError streamedReport, treeReport;
  store::StreamedBook streamed, tree;
  store::FileStamp streamedStamp, treeStamp;
  const bool streamedOk = store::streamBookFile(path, streamedReport, streamed, &streamedStamp);
  const bool treeOk = test_support::readBookThroughTree(path, treeReport, tree, &treeStamp);
  store::Document doc;
  doc.loadFile(path);
  // The tree's report is the reference for the streamed one, so it is checked first.
  if (std::string d = reportDiff(treeReport, doc.parseError()); !d.empty())
    return "the tree's report and Document::loadFile's differ: " + d;
  if (std::string d = reportDiff(streamedReport, treeReport); !d.empty()) return "report " + d;
  if (streamedOk != treeOk)
    return streamedOk ? "only the streamed load succeeds" : "only the tree's";
  // Both loads failed with equal reports, which counts as agreement; what a failed load left in
  // the books is not compared.
  if (!streamedOk) return "";
  // The caller must pass exactly the bytes stored at `path`, or this reports a difference.
  if (streamed.bytes != file) return "the kept bytes are not the file's";
  if (tree.bytes != file) return "the tree's kept bytes are not the file's";
  if (streamed.size != tree.size) return "size";
  if (!(streamedStamp == treeStamp)) return "stamp";
  if (streamed.rootName != tree.rootName)
    return "root " + inQuotes(streamed.rootName) + " / " + inQuotes(tree.rootName);
  if (streamed.encoding != tree.encoding)
    return "encoding " + inQuotes(streamed.encoding) + " / " + inQuotes(tree.encoding);
  // A document with no root element counts as having an empty root name.
  if ((doc.documentElement() ? doc.documentElement().name() : "") != tree.rootName)
    return "the tree's root is not the document's";
  // The record loop runs to the tree's count and indexes both lists, so the counts must match
  // first.
  if (streamed.records.size() != tree.records.size())
    return "records " + std::to_string(streamed.records.size()) + " / " +
           std::to_string(tree.records.size());
  if (tree.records.size() != (doc.documentElement() ? doc.documentElement().childCount() : 0))
    return "the tree's records are not the document's children";
  for (std::size_t i = 0; i < tree.records.size(); ++i)
    if (std::string d = recordDiff(streamed.records[i], tree.records[i]); !d.empty())
      return "record " + std::to_string(i) + ": " + d;
  return "";
}

}  // namespace same_load
