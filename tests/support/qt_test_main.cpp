#include <QtGui/private/qguiapplication_p.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAccessible>
#include <QApplication>
#include <cstdio>
#include <cstring>

namespace {

void readOne(QAccessibleInterface* face) {
  if (face == nullptr || !face->isValid()) return;
  (void)face->text(QAccessible::Name);
  (void)face->text(QAccessible::Description);
  (void)face->text(QAccessible::Value);
  (void)face->role();
  (void)face->state();
  if (QAccessibleTextInterface* text = face->textInterface()) {
    (void)text->text(0, text->characterCount());
    (void)text->cursorPosition();
  }
  if (QAccessibleValueInterface* value = face->valueInterface()) (void)value->currentValue();
}

// What a screen reader does with each change Qt reports: it reads the control's name, role,
// state, value and text, and those of its parent and children. (Objects being made or
// destroyed are left alone: their interfaces are not complete yet, or any more.)
void readLikeAScreenReader(QAccessibleEvent* event) {
  if (event->type() == QAccessible::ObjectCreated || event->type() == QAccessible::ObjectDestroyed)
    return;
  QAccessibleInterface* face = event->accessibleInterface();
  if (face == nullptr || !face->isValid()) return;
  readOne(face);
  readOne(face->parent());
  for (int i = 0; i < face->childCount(); ++i) readOne(face->child(i));
}

}  // namespace

#include "tests/support/private_home.h"

// The widgets need an application object; the tests run on whatever platform
// QT_QPA_PLATFORM names (offscreen under ctest), in a home folder of their own, without a
// session bus unless built with PHONEBOOK_TEST_SESSION_BUS (for a test that runs under a
// session bus of its own).
//   --accessible  runs them with Qt's accessibility active and every change it reports read
//                 back as a screen reader reads it, so that each focus change and widget
//                 update goes through the accessible interfaces.
int main(int argc, char** argv) {
#ifndef __SANITIZE_ADDRESS__
  // Memory is filled as it is freed, so a widget read after Qt deleted it reads garbage and
  // crashes the test; under AddressSanitizer its free_fill_byte does this.
  mallopt(M_PERTURB, 0xdd);
#endif
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef PHONEBOOK_TEST_SESSION_BUS
  const test_support::PrivateHome home(test_support::PrivateHome::SessionBus::Given);
#else
  const test_support::PrivateHome home;
#endif
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--accessible") != 0) continue;
    // What a screen reader's presence does: the platform's accessibility turned on (this is
    // how Qt's own accessibility tests turn it on; QAccessible::setActive alone only tells
    // the observers).
    if (QPlatformAccessibility* platform =
            QGuiApplicationPrivate::platformIntegration()->accessibility())
      platform->setActive(true);
    QAccessible::installUpdateHandler(readLikeAScreenReader);
    if (!QAccessible::isActive()) {
      std::fprintf(stderr, "Qt's accessibility does not become active on this platform\n");
      return 1;
    }
  }
  return RUN_ALL_TESTS();
}
