#include <gtest/gtest.h>
#include <malloc.h>

#include <QApplication>

#include "tests/support/private_home.h"

// The window tests on a screen scaled by two: the scale is fixed before the application
// object exists, as a user's desktop sets it.
int main(int argc, char** argv) {
#ifndef __SANITIZE_ADDRESS__
  // Freed memory is filled, so a widget read after Qt deleted it crashes the test.
  mallopt(M_PERTURB, 0xdd);
#endif
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_SCALE_FACTOR", "2");
  const test_support::PrivateHome home;
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
