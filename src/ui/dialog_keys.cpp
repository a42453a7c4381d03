// The key filter: the dialog framework's dialog keys, or swallowing.
#include "ui/dialog_keys.h"

#include "ui/control_builder.h"
#include "ui/dialog_template.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace ui {

namespace {

// Catches Enter and Escape before the widgets see them. watch puts one filter on a whole widget
// tree, eventFilter turns the two keys into command IDs or drops them, and enterCommand picks the
// ID for Enter. Nothing is filtered until watch has been called.
bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

bool isEnterOrEscape(const QKeyEvent& key) { return isEnter(key.key()) || key.key() == Qt::Key_Escape; }

}  // namespace

DialogKeyFilter::DialogKeyFilter(QWidget* dialog, KeyHandling handling, std::function<void(int id)> sendCommand)
    : QObject(dialog), dialog_(dialog), handling_(handling), sendCommand_(std::move(sendCommand)) {}

void DialogKeyFilter::watch(QObject* object) {
  object->installEventFilter(this);
  for (QObject* child : object->children()) {
    if (child->isWidgetType()) watch(child);
  }
}

bool DialogKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ChildAdded) {
    // The child may still be under construction, so only its QObject side is used; watch then
    // follows whatever is added to it later.
    QObject* child = static_cast<QChildEvent*>(event)->child();
    if (child->isWidgetType()) watch(child);
    return false;
  }
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
  const auto& key = static_cast<const QKeyEvent&>(*event);
  if (!isEnterOrEscape(key)) return false;
  if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != dialog_) return false;
  // A shortcut override would let application shortcuts see the key first.
  if (event->type() == QEvent::ShortcutOverride) {
    // Accepting the override makes Qt send the key again as an ordinary KeyPress, which returns to
    // this filter and is handled below.
    event->accept();
    return true;
  }
  if (handling_ == KeyHandling::DialogKeys) {
    if (key.key() == Qt::Key_Escape) {
      sendCommand_(kIdCancel);
    } else {
      sendCommand_(enterCommand(watched));
    }
  }
  // Consumed in both modes, so the focused widget cannot act on the key as well.
  return true;
}

int DialogKeyFilter::enterCommand(QObject* target) const {
  // A focused push button acts as the default button while it has the focus.
  if (auto* focused = qobject_cast<QPushButton*>(target)) return controlIdOf(focused);
  // Disabled default buttons are passed over; with none left, Enter gives kIdOk.
  for (const QPushButton* button : dialog_->findChildren<QPushButton*>()) {
    if (button->isDefault() && button->isEnabled()) return controlIdOf(button);
  }
  return kIdOk;
}

}  // namespace ui
