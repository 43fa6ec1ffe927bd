// A book file of any bytes, opened by the program's own window at start: a book that does
// not load gives a one-line report of whole characters; one that loads is walked as the
// user walks it (every group, every record shown), its first record is applied, and the
// file written then loads again with the same records at the same positions.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_form.h"
#include "store/xml.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/record_lines.h"
#include "ui/dialogs.h"

using fuzz_support::check;

namespace {

void put(const std::string& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string& dir = fuzz_support::scratchFolder();
  const std::string bookPath = dir + "/book.xml";
  put(bookPath, bytes);
  put(dir + "/config.ini", "[SETTING]\nedFilepath=" + bookPath + "\n");

  ui::RecordingDialogs dialogs;
  app::MainForm form(dialogs, dir);
  form.boundary([&] { form.FormCreate(); });

  if (!form.phoneBook().isOpen()) {
    check(dialogs.messages.size() == 1, "a book that does not load gave no report");
    const std::string& report = dialogs.messages.front();
    check(fuzz_support::isUtf8(report), "the load report is not whole UTF-8 characters");
    check(report.find_first_of("\r\n") == std::string::npos, "the load report breaks a line");
    return 0;
  }
  check(dialogs.errors.empty(), "opening a book that loads failed");
  const std::vector<std::string> loaded = test_support::records(form.phoneBook());

  // The nicks that some record really holds; a record without a nick is listed but
  // cannot be shown.
  std::set<std::string> nicks;
  for (std::size_t i = 0; i < form.phoneBook().recordCount(); ++i)
    if (form.phoneBook().record(i).has(store::record::Field::Nick))
      nicks.emplace(form.phoneBook().record(i).text(store::record::Field::Nick));

  // Every group, and in each every record of the list, as the user picks them.
  int shown = 0;
  for (int g = 0; g < form.cbGroup.itemCount() && shown < 300; ++g) {
    form.cbGroup.userPick(g);
    for (int r = 0; r < form.ListBox1.itemCount() && shown < 300; ++r, ++shown) {
      form.ListBox1.userClick(r);
      const std::string& picked = form.ListBox1.item(r);
      check(form.edNick.text() == picked || nicks.count(picked) == 0,
            "the record shown is not the one picked");
    }
  }
  check(dialogs.errors.empty(), "walking the lists failed");

  // The first record, applied unchanged.
  form.cbGroup.userPick(0);
  if (form.ListBox1.itemCount() == 0) return 0;
  form.ListBox1.userClick(0);
  form.tbEdit.userClick();
  form.tbApply.userClick();
  if (!dialogs.errors.empty()) {
    // A book the document cannot write back (an encoding that cannot hold a name): the
    // file stays as it was.
    check(slurp(bookPath) == bytes, "a failed save changed the file");
    return 0;
  }
  // A byte-order mark says what the bytes are: the book is written back in the mark's
  // encoding, declared as such (UTF-16 with its mark), whatever its declaration named.
  const std::string written = slurp(bookPath);
  const bool utf32 = bytes.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4) ||
                     bytes.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4);
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    check(written.substr(0, written.find('\n')).find("encoding=\"UTF-8\"") != std::string::npos,
          "a book with the mark of UTF-8 is not written as UTF-8");
  } else if (!utf32 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) {
    check(written.substr(0, 2) == "\xFF\xFE",
          "a book with the mark of UTF-16 is not written as UTF-16");
  }
  const std::vector<std::string> inMemory = test_support::records(form.phoneBook());
  store::Document again;
  again.loadFile(bookPath);
  check(again.parseError().errorCode == 0, "the saved book does not load");
  const std::vector<std::string> reloaded = test_support::recordLines(again.documentElement());
  check(reloaded == inMemory, "the saved book reads differently from the book in memory");
  check(reloaded.size() == loaded.size(), "applying a record changed the number of records");
  const std::size_t current = static_cast<std::size_t>(form.bookState().CurrentRecord);
  for (std::size_t i = 0; i < loaded.size(); ++i)
    if (i != current) check(reloaded[i] == loaded[i], "applying a record changed another one");
  return 0;
}
