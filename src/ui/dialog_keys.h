// The Qt unit's Enter and Escape: a filter over the dialog and its widgets
// that does what ui::KeyHandling says.
#pragma once

#include "ui/dialog_window.h"

#include <QObject>

#include <functional>

class QWidget;

namespace ui {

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
