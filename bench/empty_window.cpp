// The reference for window_start: an empty Qt 6 window of the program's size and kind,
// linked against Qt alone, that ends as soon as it has been painted once and the paint has
// reached the screen.
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <cstdio>

#include "bench/first_paint.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  window.setWindowTitle(QString::fromUtf8("Телефонная Книга"));
  window.resize(368, 378);
  const bench::FirstPaint paint(window, [] {
    std::fflush(nullptr);
    ::_exit(0);
  });
  window.show();
  return QApplication::exec();
}
