#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

// Ends the process one turn of the event loop after the watched window's first paint, once
// the paint has reached the screen, for an outside timer of start-up to the drawn window.
// `end` ends the process without tearing anything down.
namespace bench {

class FirstPaint final : public QObject {
 public:
  FirstPaint(QWidget& window, void (*end)()) : m_end(end) { window.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint && !m_seen) {
      m_seen = true;
      QTimer::singleShot(0, m_end);
    }
    return false;
  }

 private:
  void (*m_end)();
  bool m_seen = false;
};

}  // namespace bench
