#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "store/record_fields.h"
#include "store/streamed_book.h"
#include "store/xml.h"
#include "tests/support/temp_folder.h"

// The book in a file read through the whole tree, as Document::loadFile builds it, then walked
// record by record with the DOM's own calls: what store::streamBookFile must give, for the
// tests and the benchmarks. Each record's texts are read as Element::text() reads them, by
// position among its element children, up to record::kFieldCount of them.
namespace test_support {

inline bool readBookThroughTree(const std::string& path, store::ParseError& report,
                                store::StreamedBook& out, store::FileStamp* stamp = nullptr) {
  using store::record::Field;
  using store::record::position;
  out.records.clear();
  store::Document doc;
  doc.loadFile(path, stamp);
  report = doc.parseError();
  if (report.errorCode != 0) return false;
  out.bytes = readFile(path);
  out.size = out.bytes.size();
  out.encoding = doc.declaredEncoding();
  const store::Element root = doc.documentElement();
  out.rootName = root ? root.name() : "";
  if (!root) return true;
  std::vector<std::string> texts, mails, phones;
  for (const store::Element record : root.children()) {
    texts.clear();
    mails.clear();
    phones.clear();
    std::size_t fields = 0;
    for (const store::Element child : record.children()) {
      if (fields == store::record::kFieldCount) break;
      const std::size_t at = fields++;
      if (at == position(Field::Emails) || at == position(Field::Phones)) {
        for (const store::Element item : child.children())
          (at == position(Field::Emails) ? mails : phones).push_back(item.text());
      } else if (at <= position(Field::Adress)) {
        texts.push_back(child.text());
      }
    }
    const auto views = [](const std::vector<std::string>& v) {
      return std::vector<std::string_view>(v.begin(), v.end());
    };
    out.records.append(fields, views(texts), views(mails), views(phones));
  }
  return true;
}

}  // namespace test_support
