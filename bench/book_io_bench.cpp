// The book's file work at 10,000, 100,000 and 1,000,000 records (generated, Russian,
// Windows-1251), each step beside what bounds it, measured in the same run:
//
//   start-up  the program's form created and FormCreate run (the book loaded and the lists
//             filled: what happens before the window is shown), beside a bare libxml2 parse
//             of the same file with the same options; heap after load beside the bare tree's
//   apply     tbEdit, a new nick, tbApply (save and list rebuilds), beside the floor
//   delete    tbDelete (save and list rebuilds), beside the floor
//   floor     the bytes the step wrote, written again to a temporary file, fsync, rename,
//             folder fsync; step and floor take turns, each on pages just freed
//             (bench::kFloorTurns)
//   own       the program's serialiser alone (into memory), the store's whole save (what
//             apply and delete do besides rebuilding the lists), and libxml2's serialiser
//             (xmlSaveDoc into memory, formatted, the declared encoding) on the same tree
//
// Targets: apply and delete within 3 x the floor at 100,000 and 1,000,000 records; start-up
// within 1.1 x the bare parse; heap after load within the bare tree. Peak memory is the
// process's peak resident size during start-up, beside the file's size.
//
// Usage: bench_book_io [RECORDS ...] [--runs N] [--short]   (default 10000 100000 1000000, 5 runs)
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "bench/bench_support.h"
#include "bench/book_gen.h"
#include "store/phone_book.h"
#include "store/serializer.h"
#include "tests/support/temp_folder.h"
#include "ui/dialogs.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::median;
using bench::readAll;
using bench::since;

double heapMB() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

// The process's resident peak since the last reset, in MB.
double peakMB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

int appendTo(void* context, const char* buffer, int len) {
  static_cast<std::string*>(context)->append(buffer, static_cast<std::size_t>(len));
  return len;
}

// libxml2's own formatted output of `doc` in its declared encoding, into memory.
std::string libxml2Serialize(xmlDoc* doc) {
  std::string out;
  const char* enc =
      doc->encoding != nullptr ? reinterpret_cast<const char*>(doc->encoding) : "UTF-8";
  xmlSaveCtxtPtr save = xmlSaveToIO(appendTo, nullptr, &out, enc, XML_SAVE_FORMAT);
  xmlSaveDoc(save, doc);
  xmlSaveClose(save);
  return out;
}

void run(std::size_t records, int runs, bool shortRecords) {
  const test_support::TempFolder tmp("book_io");
  const fs::path dir = tmp.path();
  const std::string path = (dir / "book.xml").string();
  const std::string floorPath = (dir / "floor.xml").string();
  bench::writeBook(path, records, 1, shortRecords ? bench::Shape::Short : bench::Shape::Long);
  {
    std::ofstream config(dir / "config.ini", std::ios::binary);
    config << "[SETTING]\nedFilepath=" << path << "\n";
  }
  const double fileMB = static_cast<double>(fs::file_size(path)) / (1024.0 * 1024.0);

  // Start-up beside the bare parse, in turns.
  std::vector<double> bare, startup, load;
  double bareHeap = 0, formHeap = 0, peak = 0;
  for (int i = 0; i < runs; ++i) {
    // Each of the three starts from a trimmed heap, so none reuses pages another freed.
    malloc_trim(0);
    double h = heapMB();
    auto t = Clock::now();
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    bare.push_back(since(t));
    bareHeap = heapMB() - h;
    if (doc == nullptr) throw std::runtime_error("the book does not parse");
    xmlFreeDoc(doc);
    malloc_trim(0);

    ui::RecordingDialogs dialogs;
    resetPeak();
    h = heapMB();
    t = Clock::now();
    auto form = std::make_unique<app::MainForm>(dialogs, dir.string());
    form->boundary([&] { form->FormCreate(); });
    startup.push_back(since(t));
    formHeap = heapMB() - h;
    peak = peakMB();
    if (form->phoneBook().recordCount() != records || !dialogs.errors.empty() ||
        !dialogs.messages.empty()) {
      throw std::runtime_error("the book did not load");
    }
    form.reset();
    malloc_trim(0);

    store::PhoneBook book;
    t = Clock::now();
    if (!book.load(path)) throw std::runtime_error("the book did not load");
    load.push_back(since(t));
  }

  // Apply and delete on one started form, each beside the floor of the bytes it wrote.
  ui::RecordingDialogs dialogs;
  app::MainForm form(dialogs, dir.string());
  form.boundary([&] { form.FormCreate(); });
  std::vector<double> apply, applyFloor, del, delFloor, own, save, lib, libFloor;
  // The floor's file is there from the start, so that each floor replaces one as a save does.
  bench::writeFloor(floorPath, readAll(path));
  // A step and the floor of writing its bytes, in turns (bench::kFloorTurns). Reading the
  // bytes is not part of the floor.
  const auto withFloor = [&](int run, std::vector<double>& steps, std::vector<double>& floors,
                             auto&& step) {
    const auto floor = [&] {
      const std::string bytes = readAll(path);
      const auto t = Clock::now();
      bench::writeFloor(floorPath, bytes);
      floors.push_back(since(t));
    };
    if (run % 2 == 1) floor();
    steps.push_back(bench::medianSeconds(1, step));
    if (run % 2 == 0) floor();
  };
  for (int i = 0; i < runs; ++i) {
    form.tbEdit.userClick();
    form.edNick.userSetText("Изменённый " + std::to_string(i));
    withFloor(i, apply, applyFloor, [&] { form.tbApply.userClick(); });
    withFloor(i, del, delFloor, [&] { form.tbDelete.userClick(); });
    const std::string bytes = readAll(path);

    // The whole-tree writers, over the book as the file now holds it.
    xmlDoc* doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    if (doc == nullptr) throw std::runtime_error("the saved book does not parse");
    auto t = Clock::now();
    const std::string mine = store::serializeDocument(doc, bytes.size());
    own.push_back(since(t));
    if (mine != bytes) throw std::runtime_error("the serialiser and the saved file differ");
    t = Clock::now();
    form.bookPage().Save();
    save.push_back(since(t));
    t = Clock::now();
    const std::string theirs = libxml2Serialize(doc);
    lib.push_back(since(t));
    bench::writeFloor(floorPath, theirs);
    libFloor.push_back(since(t));
    if (theirs != mine) std::printf("  (libxml2 writes other bytes than the program)\n");
    xmlFreeDoc(doc);
  }
  if (!dialogs.errors.empty()) throw std::runtime_error(dialogs.errors.front());

  const double floorMedian = median(applyFloor);
  bench::printRows(
      std::to_string(records) + (shortRecords ? " short" : " long") + " records",
      {{"start-up (FormCreate)", median(startup), median(bare), "bare libxml2 parse"},
       {"store's load (PhoneBook::load)", median(load), median(bare), "bare libxml2 parse"},
       {"apply (tbApply)", median(apply), floorMedian, "floor"},
       {"delete (tbDelete)", median(del), median(delFloor), "floor"},
       {"program's serialiser, to memory", median(own), floorMedian, "floor"},
       {"program's save (PhoneBook::save)", median(save), floorMedian, "floor"},
       {"libxml2's serialiser, to memory", median(lib), floorMedian, "floor"},
       {"libxml2's serialiser + floor write", median(libFloor), floorMedian, "floor"}});
  std::printf("  apply, delete: %s\n", bench::kFloorTurns);
  std::printf("  heap after load %.0f MB, bare libxml2 tree %.0f MB (ratio %.2f)\n", formHeap,
              bareHeap, formHeap / bareHeap);
  std::printf("  peak resident during start-up %.0f MB, file %.1f MB, written %.1f MB\n", peak,
              fileMB, static_cast<double>(fs::file_size(path)) / (1024.0 * 1024.0));
  std::fflush(stdout);

  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace

int main(int argc, char** argv) {
  return bench::runSizes(argc, argv, {10000, 100000, 1000000}, run);
}
