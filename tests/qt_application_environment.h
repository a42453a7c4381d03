// One QApplication for a whole GoogleTest executable of widget tests:
// include this header from one *_support.cpp of the test folder. The
// application lives from before the first test to after the last one.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

namespace testsupport {

class QtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Tests drive real widgets without a display unless one is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    application_ = std::make_unique<QApplication>(argc_, argv_);
    QApplication::setQuitOnLastWindowClosed(false);
  }
  void TearDown() override { application_.reset(); }

 private:
  int argc_ = 1;
  char programName_[16] = "widget_tests";
  char* argv_[2] = {programName_, nullptr};
  std::unique_ptr<QApplication> application_;
};

// Registered during static initialisation, before gtest_main runs the tests.
inline ::testing::Environment* const qtApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace testsupport
