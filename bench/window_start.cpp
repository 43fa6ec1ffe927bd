// Start-up to the drawn window, as a whole process for an outside timer to measure:
//   window_start PROGRAM_FOLDER
// runs the program's start over the folder's config.ini (the book it names loaded, the
// lists filled, the window built and shown) and ends as soon as the window has been
// painted once and the paint has reached the screen (one more turn of the event loop),
// without tearing anything down. Its reference is empty_window, timed the same way (for
// example perf stat -r 20, or /usr/bin/time over a loop). make_book 300 DIR/book.xml and a
// config.ini with edFilepath=DIR/book.xml make a folder.
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/main_form.h"
#include "app/process_setup.h"
#include "bench/first_paint.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/window.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PROGRAM_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string what = argv[1];
  // The program's own order, as its main() has it.
  app::ignoreFileSizeSignal();
  ui::qt::QtDialogs dialogs;
  app::MainForm form(dialogs, what);
  QApplication application(argc, argv);
  form.boundary([&] { form.FormCreate(); });
  ui::qt::Window window(form);
  const bench::FirstPaint paint(window, [] { app::endProcess(0); });
  window.show();
  return QApplication::exec();
}
