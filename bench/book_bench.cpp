// The book page's commands at 100,000 records in about fifty groups, each beside the work
// that bounds it: one bare walk of the root reading every record's group and nick in
// place for the list commands, and the store's save of the whole book for apply and
// delete. Each benchmark reports its time as a ratio to that baseline ("x_walk",
// "x_save"); the targets are x_walk <= 3 for choosing a group or a record and
// x_save <= 1.5 for apply and delete.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "bench/bench_support.h"
#include "bench/book_gen.h"
#include "book/book_state.h"
#include "store/phone_book.h"
#include "tests/support/temp_folder.h"
#include "ui/dialogs.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::since;

constexpr std::size_t kRecords = 100000;

struct DialogsHolder {
  ui::RecordingDialogs boxes;
};

// The program's own window, started as the program starts on a book of 100,000 records.
struct Window : DialogsHolder {
  explicit Window(const std::string& dir) : form(boxes, dir) {}
  app::MainForm form;
};

struct Bench {
  Bench() {
    path = (dir / "book.xml").string();
    bench::writeBook(path, kRecords);
    std::ofstream(dir / "config.ini", std::ios::binary) << "[SETTING]\nedFilepath=" << path << "\n";
    window = std::make_unique<Window>(dir.string());
    window->form.boundary([&] { window->form.FormCreate(); });
  }
  ~Bench() { window.reset(); }
  test_support::TempFolder tmp{"book_bench"};
  fs::path dir = tmp.path();
  std::string path;
  std::unique_ptr<Window> window;
};

Bench& fixture() {
  static Bench b;
  return b;
}

// The baseline of the list commands: every record's group and nick read in place.
std::size_t bareWalk(const store::PhoneBook& book) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < book.recordCount(); ++i) {
    const store::RecordView record = book.record(i);
    bytes += record.text(store::record::Field::Group).size() +
             record.text(store::record::Field::Nick).size();
  }
  return bytes;
}

double walkSeconds() {
  return bench::medianSeconds(
      7, [] { benchmark::DoNotOptimize(bareWalk(fixture().window->form.phoneBook())); });
}

double saveSeconds() {
  Bench& b = fixture();
  return bench::medianSeconds(5, [&] { b.window->form.bookPage().Save(); });
}

// Runs `step` once per iteration, timing only the step, and reports its ratio to the
// baseline.
template <class Setup, class Step>
void timed(benchmark::State& state, double baseline, const char* counter, Setup&& setup,
           Step&& step) {
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    setup();
    state.ResumeTiming();
    const auto start = Clock::now();
    step();
    total += since(start);
  }
  state.counters[counter] = total / static_cast<double>(state.iterations()) / baseline;
  state.counters["baseline_ms"] = baseline * 1e3;
}

void BM_BareWalk(benchmark::State& state) {
  const store::PhoneBook& book = fixture().window->form.phoneBook();
  for (auto _ : state) benchmark::DoNotOptimize(bareWalk(book));
}

void BM_StoreSave(benchmark::State& state) {
  Bench& b = fixture();
  for (auto _ : state) b.window->form.bookPage().Save();
}

void BM_FillGroupsAtStart(benchmark::State& state) {
  // Button1 of the developer panel rebuilds the lists as the start does.
  app::MainForm& w = fixture().window->form;
  timed(
      state, walkSeconds(), "x_walk", [] {}, [&] { w.Button1.userClick(); });
  state.counters["groups"] = w.cbGroup.itemCount();
}

void BM_PickGroup(benchmark::State& state) {
  app::MainForm& w = fixture().window->form;
  int next = 1;
  timed(
      state, walkSeconds(), "x_walk", [&] { next = next == 1 ? 2 : 1; },
      [&] { w.cbGroup.userPick(next); });
  state.counters["listed"] = w.ListBox1.itemCount();
}

void BM_PickAllGroups(benchmark::State& state) {
  app::MainForm& w = fixture().window->form;
  timed(
      state, walkSeconds(), "x_walk", [&] { w.cbGroup.userPick(1); },
      [&] { w.cbGroup.userPick(0); });
  state.counters["listed"] = w.ListBox1.itemCount();
}

// The last record of the whole list: the search walks the entire book.
void BM_ClickLastRecord(benchmark::State& state) {
  app::MainForm& w = fixture().window->form;
  w.cbGroup.userPick(0);
  timed(
      state, walkSeconds(), "x_walk", [] {},
      [&] { w.ListBox1.userClick(w.ListBox1.itemCount() - 1); });
}

void BM_Apply(benchmark::State& state) {
  app::MainForm& w = fixture().window->form;
  w.cbGroup.userPick(0);
  int n = 0;
  timed(
      state, saveSeconds(), "x_save",
      [&] {
        w.tbEdit.userClick();
        w.edNick.userSetText("Изменённый " + std::to_string(n++));
      },
      [&] { w.tbApply.userClick(); });
  if (!fixture().window->boxes.errors.empty())
    state.SkipWithError(fixture().window->boxes.errors.front().c_str());
}

void BM_Delete(benchmark::State& state) {
  app::MainForm& w = fixture().window->form;
  w.cbGroup.userPick(0);
  timed(
      state, saveSeconds(), "x_save", [] {}, [&] { w.tbDelete.userClick(); });
  if (!fixture().window->boxes.errors.empty())
    state.SkipWithError(fixture().window->boxes.errors.front().c_str());
}

}  // namespace

BENCHMARK(BM_BareWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreSave)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FillGroupsAtStart)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PickGroup)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PickAllGroups)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ClickLastRecord)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Apply)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Delete)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
