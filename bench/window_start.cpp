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
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/main_form.h"
#include "app/process_setup.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/window.h"

namespace {

// Ends the process one turn of the event loop after the watched window's first paint.
class FirstPaint final : public QObject {
 public:
  explicit FirstPaint(QWidget& window) { window.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint && !m_seen) {
      m_seen = true;
      QTimer::singleShot(0, [] { app::endProcess(0); });
    }
    return false;
  }

 private:
  bool m_seen = false;
};

}  // namespace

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
  FirstPaint paint(window);
  window.show();
  return QApplication::exec();
}
