#include <QApplication>

#include "app/main_form.h"
#include "app/process_setup.h"
#include "app/program_folder.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/window.h"

// The program: one window over the phone book. It takes no command line of its own.
int main(int argc, char** argv) {
  app::ignoreFileSizeSignal();
  QApplication application(argc, argv);
  ui::qt::QtDialogs dialogs;
  app::MainForm form(dialogs, app::ProgramFolders::of(app::programFolder()));

  // Boxes raised while the window is being filled appear before it is shown.
  form.boundary([&] { form.FormCreate(); });

  ui::qt::Window window(form);
  window.show();
  const int rc = QApplication::exec();

  form.boundary([&] { form.FormClose(); });
  return rc;
}
