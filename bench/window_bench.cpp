// The program's real window (Qt, offscreen unless a display is given) on generated books of
// 10,000 and 100,000 records (more on the command line), each user step timed from the
// mouse click or key press that starts it to the event loop idle again (every notice
// copied into the widgets and painted), beside what bounds it, in the same run:
//
//   group pick      Down or Up in cbGroup between two groups of about a fiftieth of the book
//   every group     Up from the first group to "Все группы"
//   last record     a click on the last item of the whole list
//     all three beside a click on nothing (the frame of GroupBox1): the toolkit's own round
//     trip of a click through the window
//   apply, delete   a click on tbApply (after tbEdit and a new nick) and on tbDelete, beside
//                   the floor of writing the bytes the step wrote: a new file, fsync,
//                   rename, folder fsync; step and floor take turns, each on pages just
//                   freed (bench::kFloorTurns)
//   closing         from the window closed to the process reaped, the window and the book
//                   started in a child process as the program starts them; beside the same
//                   child freeing everything before it ends
//
// Targets: group pick, every group and last record within 50 ms at 1,000,000 records;
// apply and delete within 1.5 x the floor; closing within 100 ms.
//
// Usage: bench_window [RECORDS ...] [--runs N] [--short]   (default 10000 100000, 5 runs)
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/process_setup.h"
#include "bench/bench_support.h"
#include "bench/book_gen.h"
#include "tests/support/temp_folder.h"
#include "ui/dialogs.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/window.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::median;
using bench::since;

// CLOCK_MONOTONIC in seconds: one clock for a parent and its child.
double monotonic() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Book {
  std::size_t records = 0;
  const char* shape = "long";
  // The folder of the book and its config.ini, removed with the last copy of the book.
  std::shared_ptr<const test_support::TempFolder> folder;
  fs::path dir;
  std::string path;
};

Book makeBook(std::size_t records, bool shortRecords) {
  auto folder = std::make_shared<const test_support::TempFolder>("window_bench");
  Book b{records, shortRecords ? "short" : "long", folder, folder->path(),
         folder->file("book.xml")};
  bench::writeBook(b.path, records, 1, shortRecords ? bench::Shape::Short : bench::Shape::Long);
  std::ofstream(b.dir / "config.ini", std::ios::binary)
      << "[SETTING]\nedFilepath=" << b.path << "\n";
  return b;
}

// The child of a closing run: starts the window on the book as the program does, closes it
// once shown, tells the parent when, then runs the program's shut-down and ends either as
// the program ends or by freeing everything first.
[[noreturn]] void closingChild(const Book& b, int tell, bool quick) {
  int argc = 1;
  char name[] = "phonebook";
  char* argv[] = {name, nullptr};
  ui::qt::QtDialogs dialogs;
  auto form = std::make_unique<app::MainForm>(dialogs, b.dir.string());
  int rc = 0;
  {
    QApplication application(argc, argv);
    form->boundary([&] { form->FormCreate(); });
    ui::qt::Window window(*form);
    window.show();
    QTimer::singleShot(0, &window, [&] {
      if (!QTest::qWaitForWindowExposed(&window)) std::_Exit(3);
      const double at = monotonic();
      if (::write(tell, &at, sizeof at) != sizeof at) std::_Exit(4);
      window.close();
    });
    rc = QApplication::exec();
    form->boundary([&] { form->FormClose(); });
  }
  if (quick) app::endProcess(rc);
  form.reset();
  std::exit(rc);
}

// Seconds from the window closed to the child reaped.
double closingRun(const Book& b, bool quick) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(fds[0]);
    closingChild(b, fds[1], quick);
  }
  ::close(fds[1]);
  double closed = 0;
  const bool told = ::read(fds[0], &closed, sizeof closed) == sizeof closed;
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double reaped = monotonic();
  ::close(fds[0]);
  if (!told || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the closing child failed");
  return reaped - closed;
}

// Runs the event loop until it would wait for more: every posted notice and repaint done.
void untilIdle() {
  QEventLoop loop;
  const auto c = QObject::connect(QAbstractEventDispatcher::instance(),
                                  &QAbstractEventDispatcher::aboutToBlock, &loop, &QEventLoop::quit,
                                  Qt::DirectConnection);
  QTimer::singleShot(0, &loop, [] {});
  loop.exec();
  QObject::disconnect(c);
}

template <class Step>
double timed(Step&& step) {
  const auto t = Clock::now();
  step();
  untilIdle();
  return since(t);
}

void inWindow(const Book& b, int runs, const std::vector<double>& quickClose,
              const std::vector<double>& fullClose) {
  ui::RecordingDialogs dialogs;
  app::MainForm form(dialogs, b.dir.string());
  form.boundary([&] { form.FormCreate(); });
  ui::qt::Window window(form);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) throw std::runtime_error("no window");
  untilIdle();
  if (form.ListBox1.itemCount() != static_cast<int>(b.records) || form.cbGroup.itemCount() < 3)
    throw std::runtime_error("the book did not load");

  auto* combo = qobject_cast<QComboBox*>(window.widgetFor(form.cbGroup));
  auto* list = qobject_cast<QListView*>(window.widgetFor(form.ListBox1));
  QWidget* frame = window.widgetFor(form.GroupBox1);
  auto* apply = qobject_cast<QToolButton*>(window.widgetFor(form.tbApply));
  auto* edit = qobject_cast<QToolButton*>(window.widgetFor(form.tbEdit));
  auto* remove = qobject_cast<QToolButton*>(window.widgetFor(form.tbDelete));
  if (!combo || !list || !frame || !apply || !edit || !remove)
    throw std::runtime_error("a widget is missing");
  const auto key = [&](Qt::Key k) { QTest::keyClick(combo, k); };
  const auto clickRow = [&](int row) {
    list->scrollTo(list->model()->index(row, 0));
    untilIdle();
    const QRect r = list->visualRect(list->model()->index(row, 0));
    return timed([&] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center()); });
  };

  std::vector<double> nothing, pick, every, everyModel, everyView, last, applied, applyFloor,
      deleted, deleteFloor;
  const std::string floorPath = (b.dir / "floor.xml").string();
  // The floor's file is there from the start, so that each floor replaces one as a save does.
  bench::writeFloor(floorPath, bench::readAll(b.path));
  // A step and the floor of writing its bytes, in turns (bench::kFloorTurns). Reading the
  // bytes is not part of the floor.
  const auto withFloor = [&](int run, std::vector<double>& steps, std::vector<double>& floors,
                             auto&& step) {
    const auto floor = [&] {
      const std::string bytes = bench::readAll(b.path);
      const auto t = Clock::now();
      bench::writeFloor(floorPath, bytes);
      floors.push_back(since(t));
    };
    if (run % 2 == 1) floor();
    steps.push_back(timed(step));
    if (run % 2 == 0) floor();
  };
  for (int i = 0; i < runs; ++i) {
    nothing.push_back(timed([&] { QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(4, 4)); }));

    // From "Все группы" down to the first group, then between the first two. The keys go
    // to the combo box without focusing it: its accessible name keeper still holds the line
    // edit of edit mode, deleted since, and a focus would reach it.
    key(Qt::Key_Home);
    untilIdle();
    key(Qt::Key_Down);
    untilIdle();
    pick.push_back(timed([&] { key(Qt::Key_Down); }));
    pick.push_back(timed([&] { key(Qt::Key_Up); }));
    every.push_back(timed([&] { key(Qt::Key_Up); }));
    if (form.cbGroup.itemIndex() != 0) throw std::runtime_error("the keys missed the groups");
    // The same step split: the program's part (the pick as the key makes it) and the
    // widgets' part (the list view taking the new items).
    form.cbGroup.userPick(1);
    untilIdle();
    auto t0 = Clock::now();
    form.cbGroup.userPick(0);
    everyModel.push_back(since(t0));
    t0 = Clock::now();
    untilIdle();
    everyView.push_back(since(t0));

    clickRow(0);
    last.push_back(clickRow(form.ListBox1.itemCount() - 1));

    QTest::mouseClick(edit, Qt::LeftButton);
    form.edNick.userSetText("Изменённый " + std::to_string(i));
    untilIdle();
    withFloor(i, applied, applyFloor, [&] { QTest::mouseClick(apply, Qt::LeftButton); });
    withFloor(i, deleted, deleteFloor, [&] { QTest::mouseClick(remove, Qt::LeftButton); });
  }
  if (!dialogs.errors.empty()) throw std::runtime_error(dialogs.errors.front());
  if (form.ListBox1.enabled() == false) throw std::runtime_error("left in edit mode");

  const double ref = median(nothing);
  bench::printRows(
      std::to_string(b.records) + " " + b.shape + " records, through the window",
      {{"a click on nothing", ref, ref, "a click on nothing"},
       {"group pick (cbGroup, key)", median(pick), ref, "a click on nothing"},
       {"every group (cbGroup, key)", median(every), ref, "a click on nothing"},
       {"  of which the program's part", median(everyModel), ref, "a click on nothing"},
       {"  of which the widgets' part", median(everyView), ref, "a click on nothing"},
       {"last record (ListBox1, click)", median(last), ref, "a click on nothing"},
       {"apply (tbApply, click)", median(applied), median(applyFloor), "floor"},
       {"delete (tbDelete, click)", median(deleted), median(deleteFloor), "floor"},
       {"closing, as the program ends", median(quickClose), 0.1, "100 ms"},
       {"closing, freeing everything first", median(fullClose), 0.1, "100 ms"}});
  std::printf("  apply, delete: %s\n", bench::kFloorTurns);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::parseOptions(argc, argv, {10000, 100000});
  const std::vector<std::size_t>& sizes = options.sizes;
  const int runs = options.runs;
  if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr)
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  try {
    std::vector<Book> books;
    std::vector<std::vector<double>> quick(sizes.size()), full(sizes.size());
    // The closing runs fork, so they all come before this process starts the toolkit.
    for (std::size_t s = 0; s < sizes.size(); ++s) {
      books.push_back(makeBook(sizes[s], options.shortRecords));
      const int n = bench::runsFor(sizes[s], runs);
      for (int i = 0; i < n; ++i) {
        quick[s].push_back(closingRun(books[s], true));
        full[s].push_back(closingRun(books[s], false));
      }
    }
    QApplication application(argc, argv);
    for (std::size_t s = 0; s < sizes.size(); ++s) {
      malloc_trim(0);
      inWindow(books[s], bench::runsFor(sizes[s], runs), quick[s], full[s]);
      books[s].folder.reset();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
