/*
 * Runs the real form and window on a throwaway program folder and saves a picture of each page.
 * The sample book and a config.ini naming it are written first, because FormCreate reads the
 * settings and then loads the book they point to. The window is then shown, and each page is
 * selected, brought up to date and grabbed in turn. No event loop runs, so events are delivered by
 * explicit processEvents calls.
 */
#include <QApplication>
#include <QImage>
#include <QString>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/main_form.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/window.h"

// Draws the window's four pages into PNG files for the documentation:
//   phonebook-screenshot OUTPUT_FOLDER
// The window is filled from a small sample book in a temporary program folder, so the
// pictures show the program as a user sees it with a few contacts.
namespace {

// Four records in three groups, since two of them share a group. Some icq and emails elements are
// empty, so the pages are also drawn with missing values.
const char* kSampleBook = R"(<?xml version="1.0" encoding="UTF-8"?>
<parent>
  <user><groupname>Друзья</groupname><nick>Лена</nick><family>Смирнова</family><name>Елена</name><lastname>Павловна</lastname><sex>Женский</sex><birthday>12.04.1985</birthday><icq>123456789</icq><adress>Москва, ул. Ленина, д. 5, кв. 12</adress><emails><mail0>lena@example.ru</mail0></emails><phonenumbers><phone0>+7 495 123-45-67</phone0><disc0>домашний</disc0><phone1>+7 916 765-43-21</phone1><disc1>мобильный</disc1></phonenumbers></user>
  <user><groupname>Работа</groupname><nick>Петров</nick><family>Петров</family><name>Иван</name><lastname>Сергеевич</lastname><sex>Мужской</sex><birthday>01.09.1979</birthday><icq></icq><adress>Санкт-Петербург</adress><emails><mail0>petrov@example.com</mail0></emails><phonenumbers><phone0>+7 812 555-01-02</phone0><disc0>рабочий</disc0></phonenumbers></user>
  <user><groupname>Друзья</groupname><nick>Саша</nick><family>Кузнецов</family><name>Александр</name><lastname>Игоревич</lastname><sex>Мужской</sex><birthday>23.02.1990</birthday><icq>987654321</icq><adress>Казань</adress><emails></emails><phonenumbers><phone0>+7 843 200-30-40</phone0><disc0>мобильный</disc0></phonenumbers></user>
  <user><groupname>Семья</groupname><nick>Мама</nick><family>Смирнова</family><name>Ольга</name><lastname>Ивановна</lastname><sex>Женский</sex><birthday>08.03.1960</birthday><icq></icq><adress>Тула</adress><emails></emails><phonenumbers><phone0>+7 487 222-33-44</phone0><disc0>домашний</disc0></phonenumbers></user>
</parent>
)";

}  // namespace

int main(int argc, char** argv) {
  // Built before the argument check because Qt removes the options it recognises from argc and
  // argv: "-platform offscreen DIR" still leaves argc at 2.
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: phonebook-screenshot OUTPUT_FOLDER\n");
    return 2;
  }
  const std::filesystem::path out = std::filesystem::absolute(argv[1]);
  std::filesystem::create_directories(out);

  const auto programDir = std::filesystem::temp_directory_path() / "phonebook-screenshot";
  // Clears what an interrupted earlier run may have left under this fixed name.
  std::filesystem::remove_all(programDir);
  std::filesystem::create_directories(programDir);
  const auto bookPath = programDir / "book.xml";
  // The unnamed stream is closed at the end of the statement, so the file is complete before the
  // form reads it.
  std::ofstream(bookPath, std::ios::binary) << kSampleBook;
  std::ofstream(programDir / "config.ini", std::ios::binary)
      << "[SETTING]\nedFilepath=" << bookPath.string() << "\nchSavedata=1\nrgSearch=1\n";

  ui::qt::QtDialogs dialogs;
  app::MainForm form(dialogs, programDir.string());
  form.boundary([&] { form.FormCreate(); });

  ui::qt::Window window(form);
  window.show();
  QApplication::processEvents();

  // The order has to match the page order of PageControl1, as the index selects both page and
  // name.
  const char* names[] = {"book", "table", "settings", "about"};
  int failures = 0;
  for (int page = 0; page < 4; ++page) {
    form.PageControl1.userSelectPage(page);
    window.syncPending();
    QApplication::processEvents();
    const auto file = out / (std::string(names[page]) + ".png");
    // Qt takes the format from the ".png" suffix. A failed save is counted and the remaining pages
    // are still drawn.
    if (!window.grabClient().save(QString::fromStdString(file.string()))) ++failures;
  }
  std::filesystem::remove_all(programDir);
  return failures == 0 ? 0 : 1;
}
