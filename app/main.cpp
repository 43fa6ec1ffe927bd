#include <QApplication>
#include <iostream>

#include "app/command_line.h"
#include "app/main_form.h"
#include "app/process_setup.h"
#include "app/program_folder.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/window.h"

// The program: one window over the phone book. Its own options, --help and --version, are
// answered first, as is a session with no display, before any file is read or made.
int main(int argc, char** argv) {
  if (const std::optional<int> status = app::answerCommandLine(argc, argv, std::cout, std::cerr))
    return *status;
  app::ignoreFileSizeSignal();
  // The form knows no toolkit, so it can outlive the application object: the toolkit shuts
  // down in full (handing the clipboard on to the desktop), while the book is never freed
  // piece by piece.
  ui::qt::QtDialogs dialogs;
  app::MainForm form(dialogs, app::ProgramFolders::of(app::programFolder()));
  int rc = 0;
  {
    QApplication application(argc, argv);
    // Boxes raised while the window is being filled appear before it is shown.
    form.boundary([&] { form.FormCreate(); });

    ui::qt::Window window(form);
    window.show();
    rc = QApplication::exec();

    // A failing write of config.ini is shown here, while the toolkit still runs.
    form.boundary([&] { form.FormClose(); });
  }
  app::endProcess(rc);
}
