#include <gtest/gtest.h>

#include <QApplication>

// The widgets need an application object; the tests run on whatever platform
// QT_QPA_PLATFORM names (offscreen under ctest).
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
