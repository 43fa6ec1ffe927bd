#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/private_home.h"

// The widgets need an application object; the tests run on whatever platform
// QT_QPA_PLATFORM names (offscreen under ctest), in a home folder of their own.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const test_support::PrivateHome home;
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
