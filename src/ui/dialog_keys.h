// Enter and Escape in a dialog, seen before the focused control gets them.
// Two behaviours:
//  - DialogKeys, the dialog framework's: Enter sends the command of the
//    focused push button, or else of the enabled default push button, or
//    else kIdOk (so a dialog without a default button that ignores kIdOk
//    ignores Enter in its fields); Escape sends kIdCancel.
//  - SwallowEnterEscape: key-downs of Enter and Escape addressed to the
//    dialog or any of its controls are dropped, so neither ends the window
//    nor reaches a field.
// Keys addressed to other windows (a combo box's open list) pass untouched.
#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace ui {

enum class KeyHandling { DialogKeys, SwallowEnterEscape };

class DialogKeyFilter : public QObject {
 public:
  // sendCommand delivers a command ID to the dialog.
  DialogKeyFilter(QWidget* dialog, KeyHandling handling, std::function<void(int id)> sendCommand);

  // Watches the dialog and all its widgets, including those added later.
  void watch(QObject* object);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int enterCommand(QObject* target) const;

  QWidget* dialog_;
  const KeyHandling handling_;
  std::function<void(int)> sendCommand_;
};

}  // namespace ui
