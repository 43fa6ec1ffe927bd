#include <QGuiApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "ui/qt/drawings.h"

// Renders the program's icon as a square PNG for the desktop's icon theme:
//   phonebook-icon SIDE OUTPUT_FILE
int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: phonebook-icon SIDE OUTPUT_FILE\n");
    return 2;
  }
  const int side = std::atoi(argv[1]);
  const QPixmap icon = ui::qt::drawing("app-icon", QSize(side, side));
  if (side <= 0 || icon.isNull() || !icon.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "phonebook-icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
