// The parts of a save that writes only the changed records: one record's bytes
// (serializeRecord) in each encoding whose books splice, beside building the same record as
// elements alone, the floor under it; and the safe replacing of a 70 MB file from one
// string beside the same bytes in record-sized pieces and in three pieces (the bytes before
// a changed record, the record, the bytes after it).
//   bench_record_save [--runs N] [MB]   (default 70 MB; medians of N runs, default 5)
// The file is written in the temporary folder ($TMPDIR, else /tmp): on a disk the flushes
// dominate; TMPDIR=/dev/shm shows the writing alone.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "store/phone_book.h"
#include "store/record_fields.h"
#include "store/safe_file.h"
#include "store/serializer.h"
#include "store/xml.h"
#include "tests/support/temp_folder.h"

namespace {

using bench::Clock;
using bench::median;
using bench::since;
using store::record::Field;

// A record as an applied edit leaves it: every field filled, Russian texts, a few addresses
// and numbers, one character Windows-1251 lacks.
store::record::Content typicalRecord() {
  store::record::Content c;
  c[Field::Group] = "Работа";
  c[Field::Nick] = "Петров П.";
  c[Field::Family] = "Петров";
  c[Field::Name] = "Пётр";
  c[Field::Patronymic] = "Петрович";
  c[Field::Sex] = "Мужской";
  c[Field::Birthday] = "12.04.1975";
  c[Field::Icq] = "123456789";
  c[Field::Adress] = "г. Москва\nул. Тверская, д. 7, кв. 12\n125009 ✓";
  c.emails = {"petrov@example.ru", "p.petrov@work.example.com"};
  c.phones = {{"+7 (495) 123-45-67", "рабочий"},
              {"+7 (916) 765-43-21", "мобильный"},
              {"8-495-000-00-00", ""}};
  return c;
}

// Microseconds per record, the median of `runs` runs of `count` records.
template <class F>
double perRecordUs(int runs, int count, F&& f) {
  std::vector<double> t;
  for (int r = 0; r < runs; ++r) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) f();
    t.push_back(since(start) * 1e6 / count);
  }
  return median(t);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::parseOptions(argc, argv, {70});
  const int runs = options.runs;
  const store::record::Content record = typicalRecord();
  constexpr int kRecords = 20000;

  std::printf("serializeRecord, microseconds a record (median of %d runs of %d)\n", runs, kRecords);
  std::size_t sink = 0;
  const double build = perRecordUs(runs, kRecords, [&] {
    store::Document doc;
    sink += store::createRecord(doc, record).childCount();
  });
  std::printf("  %-24s %7.2f\n", "elements alone", build);
  for (const char* name : {"WINDOWS-1251", "UTF-8"}) {
    const store::OutputEncoding enc = store::outputEncodingFor(name);
    const double us =
        perRecordUs(runs, kRecords, [&] { sink += store::serializeRecord(record, enc).size(); });
    std::printf("  %-24s %7.2f  (%zu bytes)\n", name, us,
                store::serializeRecord(record, enc).size());
  }

  for (const std::size_t mb : options.sizes) {
    // A book's bytes, in record-sized lines.
    const std::string line =
        "  " + store::serializeRecord(record, store::outputEncodingFor("WINDOWS-1251")) + "\n";
    std::string content;
    content.reserve(mb * 1024 * 1024 + line.size());
    while (content.size() < mb * 1024 * 1024) content += line;
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < content.size(); at += line.size())
      lines.emplace_back(content.data() + at, line.size());
    const std::size_t middle = content.size() / 2 / line.size() * line.size();
    const std::vector<std::string_view> three = {
        std::string_view(content).substr(0, middle),
        std::string_view(content).substr(middle, line.size()),
        std::string_view(content).substr(middle + line.size())};

    test_support::TempFolder dir("bench_record_save");
    const std::string path = dir.file("book.xml");
    store::replaceFileContent(path, content);
    std::printf("replaceFileContent, %.1f MB in %s, seconds (median of %d)\n",
                static_cast<double>(content.size()) / (1024.0 * 1024.0), dir.path().c_str(), runs);
    const double one =
        bench::medianSeconds(runs, [&] { store::replaceFileContent(path, content); });
    const double many = bench::medianSeconds(runs, [&] { store::replaceFileContent(path, lines); });
    const double few = bench::medianSeconds(runs, [&] { store::replaceFileContent(path, three); });
    std::printf("  %-24s %7.3f\n", "one string", one);
    std::printf("  %-24s %7.3f  (%zu pieces)\n", "record-sized pieces", many, lines.size());
    std::printf("  %-24s %7.3f\n", "three pieces", few);
  }
  return sink == 0 ? 1 : 0;
}
