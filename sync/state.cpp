/*
 * Turns the sync state into tab-separated text and back: a header line, then one line per value,
 * led by its key. Saving rejects values holding tabs or line breaks, since loading splits on tabs
 * and newlines and knows no escaping. Loading throws on an unknown key or a wrong field count
 * rather than skipping the line.
 */
#include "state.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "store/safe_file.h"
#include "text/failure.h"

namespace carddav {
namespace {

constexpr std::string_view kHeader = "phonebook-sync 1";

// Empty fields are kept and the result has at least one element, so f[0] exists even for a blank
// line: "card\tu1\t/a\t\td" gives five fields, the fourth empty.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (true) {
    const std::size_t tab = line.find('\t', at);
    out.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) return out;
    at = tab + 1;
  }
}

// A value of the file: no tab or line break may stand in it.
const std::string& clean(const std::string& v) {
  if (v.find_first_of("\t\r\n") != std::string::npos)
    throw text::Failure("a value with a tab or line break cannot be kept in the sync state: " + v);
  return v;
}

}  // namespace

// The folder stays and only the name changes: "/d/book.xml" gives "/d/.book.xml.sync".
std::string statePathFor(const std::string& book) {
  const std::filesystem::path p(book);
  return (p.parent_path() / ("." + p.filename().string() + ".sync")).string();
}

SyncState loadState(const std::string& path) {
  SyncState s;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return s;
    throw text::Failure(path + ": the sync state cannot be read: " + std::strerror(errno));
  }
  std::string line;
  // An empty file fails here too, unlike a missing one.
  if (!std::getline(in, line) || line != kHeader)
    throw text::Failure(path + ": not a sync state this program wrote");
  while (std::getline(in, line)) {
    const std::vector<std::string> f = fields(line);
    if (f[0] == "collection" && f.size() == 2)
      s.collection = f[1];
    else if (f[0] == "user" && f.size() == 2)
      s.user = f[1];
    else if (f[0] == "token" && f.size() == 2)
      s.syncToken = f[1];
    else if (f[0] == "card" && f.size() == 5)
      s.cards[f[1]] = CardState{f[2], f[3], f[4]};
    else
      throw text::Failure(path + ": a line of the sync state cannot be read: " + line);
  }
  return s;
}

// The whole text is built before the file is touched, so a value that clean() rejects leaves the
// old state in place.
void saveState(const std::string& path, const SyncState& s) {
  std::string out(kHeader);
  out += "\ncollection\t" + clean(s.collection) + "\nuser\t" + clean(s.user) + "\n";
  if (!s.syncToken.empty()) out += "token\t" + clean(s.syncToken) + "\n";
  for (const auto& [uid, c] : s.cards)
    out += "card\t" + clean(uid) + "\t" + clean(c.href) + "\t" + clean(c.etag) + "\t" +
           clean(c.digest) + "\n";
  store::replaceFileContent(path, out);
}

}  // namespace carddav
