// GoogleTest main for tests that need a Qt application object (event loop, timers, main thread).
#include <gtest/gtest.h>

#if defined(QV_TEST_WIDGETS)
#include <QApplication>
using TestApplication = QApplication;
#elif defined(QV_TEST_GUI)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  TestApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
