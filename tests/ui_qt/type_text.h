#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace test {

// Sends each character as a key event carrying its text, as a keyboard layout would:
// the key code of a printable character is its upper-case code (Qt::Key_A for "a", 0x416
// for "ж"), as the X11 platform gives it. QTest::keyClicks cannot send Cyrillic letters
// on the offscreen platform.
inline void typeText(QWidget* widget, const QString& text) {
  for (const QChar ch : text) {
    const int key = ch.isPrint() ? static_cast<int>(ch.toUpper().unicode()) : Qt::Key_unknown;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &release);
  }
}

}  // namespace test
