// Runs the application as its start-up does, with a script in the first
// modal loop (the connection dialog), for the Qt tests that walk through its
// windows. A watchdog ends a run that the script never ended: it names and
// rejects the message boxes left open, then closes the connection dialog.
#pragma once

#include "dialogs/veltrane_app.h"
#include "resources/app_icon.h"
#include "ui/dialog_window_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <functional>

namespace testsupport {

// How long a run may take before the watchdog ends it.
inline constexpr std::chrono::minutes kApplicationRunBound{2};

inline void runQtApplication(const std::function<void(CVeltraneDlg&)>& script) {
  CVeltraneDlg* running = nullptr;
  QTimer::singleShot(0, [&] {
    running = dynamic_cast<CVeltraneDlg*>(ui::dialogOfQtWindow(QApplication::activeModalWidget()));
    ASSERT_NE(running, nullptr) << "the connection dialog runs modally";
    script(*running);
    if (::testing::Test::HasFatalFailure()) running->PostMessage(ui::kCloseMessage);
  });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    ADD_FAILURE() << "the application did not end";
    // A message box that nobody answers holds the application in its own loop.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
        ADD_FAILURE() << "unanswered message box: " << box->text().toStdString();
        box->reject();
      }
    }
    if (running != nullptr) running->PostMessage(ui::kCloseMessage);
  });
  watchdog.start(kApplicationRunBound);
  ui::setQtIconSource(resources::LoadIcon);
  CVeltraneApp application;
  EXPECT_FALSE(application.InitInstance());
}

}  // namespace testsupport
