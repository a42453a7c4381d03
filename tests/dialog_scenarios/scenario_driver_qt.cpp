// The dialog scenarios' driver under Qt: one QApplication for the run,
// QTest's clicks and keys, timers that run inside nested modal loops, Qt's
// file dialog answered in its name field.
#include "scenario_driver.h"

#include "qt_application_environment.h"
#include "qt_application_run.h"
#include "ui/dialog_window_qt.h"
#include "ui/message_box_answerer.h"
#include "ui/report_list_qt.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace scenario {

namespace {

// Shared by TimerWatch and the menu timer in chooseFromContextMenu, so a window is acted on at the
// next 20 ms tick after it appears, not at once.
constexpr int kWatchMs = 20;
// How long a window is given to draw before its picture is taken.
constexpr int kSettleMs = 300;

// Save becomes Ctrl+S and Help a bare F1; the empty combination is left for values outside the two
// enumerators.
QKeyCombination keyOf(ui::Accelerator key) {
  switch (key) {
    case ui::Accelerator::Save: return Qt::CTRL | Qt::Key_S;
    case ui::Accelerator::Help: return QKeyCombination(Qt::Key_F1);
  }
  return {};
}

// A timer that looks for its window every few milliseconds until it found it.
class TimerWatch : public Watch {
 public:
  explicit TimerWatch(std::function<bool()> look) {
    // The slot runs from whichever event loop is active, nested ones included. It captures this,
    // which holds because timer_ is a member: destroying the watch destroys the timer and ends the
    // calls.
    QObject::connect(&timer_, &QTimer::timeout, [this, look] {
      if (look()) timer_.stop();
    });
    timer_.start(kWatchMs);
  }

 private:
  QTimer timer_;
};

class QtMessageBoxes : public MessageBoxes {
 public:
  bool wait(size_t count, std::chrono::milliseconds bound) override { return answerer_.wait(count, bound); }
  std::vector<AnsweredBox> boxes() const override {
    std::vector<AnsweredBox> answered;
    for (const auto& box : answerer_.boxes()) answered.push_back({box.text, box.caption});
    return answered;
  }

 private:
  ui::testing::MessageBoxAnswerer answerer_;
};

}  // namespace

void runApplication(const std::function<void(CVeltraneDlg&)>& script) {
  testsupport::runQtApplication(script);
}

// The events are delivered before mouseClick returns, so a modal window opened by the handler
// holds this call until it closes; a watch meant for that window has to exist before the click.
// The assertions leave only this function, and the caller runs on.
void click(ui::CDialogBase& dialog, int id) {
  auto* button = ui::qtItem<QAbstractButton>(dialog, id);
  ASSERT_NE(button, nullptr) << "control " << id;
  ASSERT_TRUE(button->isEnabled()) << "control " << id;
  QTest::mouseClick(button, Qt::LeftButton);
}

void pressAccelerator(ui::CDialogBase& dialog, ui::Accelerator key) {
  const QKeyCombination combination = keyOf(key);
  QTest::keyClick(ui::qtWindow(dialog), combination.key(), combination.keyboardModifiers());
}

void doubleClickRow(ui::CDialogBase& dialog, int listId, int row) {
  auto* list = ui::qtItem<ui::QtReportList>(dialog, listId);
  ASSERT_NE(list, nullptr);
  // visualRect answers in viewport coordinates, which is why both clicks go to the viewport and
  // not to the list itself.
  const QRect cell = list->visualRect(list->model()->index(row, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
}

void chooseFromContextMenu(ui::CDialogBase& dialog, const std::string& item) {
  bool chosen = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || !menu->isVisible()) return;
    // Stopped before the choice, because the item's handler may run a loop of its own in which
    // this timer would fire again.
    watch.stop();
    for (QAction* action : menu->actions()) {
      // The whole text has to match, including a mnemonic's ampersand: "&Copy" is not found as
      // "Copy".
      if (action->text().toStdString() != item) continue;
      menu->setActiveAction(action);
      QTest::keyClick(menu, Qt::Key_Return);
      chosen = true;
      return;
    }
    // Without a match the menu has to close, or its loop would keep sendEvent below from returning
    // and the missing item would never be reported.
    menu->close();
  });
  // Started before the event is sent, since a menu run modally holds sendEvent until it closes.
  watch.start(kWatchMs);
  QWidget* window = ui::qtWindow(dialog);
  const QPoint inside(4, 4);
  QContextMenuEvent request(QContextMenuEvent::Mouse, inside, window->mapToGlobal(inside));
  QApplication::sendEvent(window, &request);
  EXPECT_TRUE(chosen) << "no menu item " << item;
}

void setLanguageOverride(const std::string& value) {
  if (value.empty()) {
    // Removes the variable instead of leaving it set to an empty value.
    qunsetenv("VELTRANE_LANG");
  } else {
    qputenv("VELTRANE_LANG", QByteArray::fromStdString(value));
  }
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  return QTest::qWaitFor(condition, static_cast<int>(bound.count()));
}

std::vector<ui::CDialogBase*> shownDialogs() {
  std::vector<ui::CDialogBase*> shown;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // topLevelWidgets also lists hidden widgets and windows that belong to no CDialogBase, so both
    // are filtered out.
    if (ui::CDialogBase* dialog = ui::dialogOfQtWindow(widget); dialog != nullptr && dialog->IsWindowVisible())
      shown.push_back(dialog);
  }
  return shown;
}

std::unique_ptr<Watch> whenShown(std::function<bool(ui::CDialogBase&)> action) {
  return std::make_unique<TimerWatch>([action] {
    for (ui::CDialogBase* dialog : shownDialogs()) {
      // Leaves the loop at once, as the action may have opened or closed windows and the list
      // would be out of date.
      if (action(*dialog)) return true;
    }
    return false;
  });
}

std::unique_ptr<MessageBoxes> answerMessageBoxes() { return std::make_unique<QtMessageBoxes>(); }

void saveWindowPicture(const ui::CDialogBase& dialog, const std::string& name) {
  const QString folder = qEnvironmentVariable("VELTRANE_WINDOW_SCREENSHOTS");
  if (folder.isEmpty()) return;
  QTest::qWait(kSettleMs);
  const QString path = QDir(folder).filePath(QString::fromStdString(name));
  EXPECT_TRUE(ui::qtWindow(dialog)->grab().save(path)) << path.toStdString();
}

std::unique_ptr<Watch> answerSaveDialog(const std::string& path) {
  return std::make_unique<TimerWatch>([path] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* files = qobject_cast<QFileDialog*>(widget);
      if (files == nullptr || !files->isVisible()) continue;
      // Looks for the name field of Qt's own file dialog; a dialog without it is passed over and
      // the search goes on at the next tick.
      auto* name = files->findChild<QLineEdit*>("fileNameEdit");
      if (name == nullptr) continue;
      name->setText(QString::fromStdString(path));
      // accept is protected in QFileDialog but public in QDialog; the cast makes the call
      // possible, and being virtual it still runs QFileDialog's version.
      static_cast<QDialog*>(files)->accept();  // checks the name as its Save button does
      return true;
    }
    return false;
  });
}

}  // namespace scenario
