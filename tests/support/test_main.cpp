// Test entry for the suites that need the toolkit: one application object
// for the whole run, on the offscreen platform unless told otherwise.
#include <gtest/gtest.h>

#include <cstdlib>

#include "application.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  TApplication application(argc, argv);
  application.Title = QStringLiteral("Tavik");
  QApplication::setQuitOnLastWindowClosed(false);  // each test closes its own window
  return RUN_ALL_TESTS();
}
