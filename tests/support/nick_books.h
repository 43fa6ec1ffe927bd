#pragma once

#include <string>
#include <vector>

#include "store/xml.h"

// Small books of one group "G" whose records hold only their nicks, for the tests of the
// book's file (its lock, its change check, its folder's rights), and the nicks a file holds
// read back through the document tree, apart from the store that wrote them.
namespace test_support {

using Nicks = std::vector<std::string>;

inline std::string nickBook(const Nicks& nicks) {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<parent>\n";
  for (const std::string& n : nicks)
    s += "  <user>\n    <groupname>G</groupname>\n    <nick>" + n + "</nick>\n  </user>\n";
  return s + "</parent>\n";
}

// The nicks of the book in the file at `path`, in order; "<does not load>" when it does not.
inline Nicks nicksInFile(const std::string& path) {
  store::Document doc;
  doc.loadFile(path);
  if (doc.parseError().errorCode != 0) return {"<does not load>"};
  Nicks out;
  for (store::Element r : doc.documentElement().children()) out.push_back(r.child(1).text());
  return out;
}

// What a window says when it opens a book another window holds.
inline std::string readOnlyMessage(const std::string& path) {
  return "The phone book " + path +
         " is open in another window of the program. This window shows it read-only: its "
         "changes cannot be saved.";
}

}  // namespace test_support
