// The Qt unit of ui::DialogWindow: a QDialog built from the template. The
// window's own menu, which a Linux desktop does not offer for a dialog,
// is the context menu of the window and of each of its controls (an edit
// field keeps its own items in front). Accessors for the Qt units and for
// tests that drive the widgets.
#pragma once

#include "ui/dialog_base.h"

#include <QDialog>
#include <QIcon>

#include <functional>

namespace ui {

// Where the Qt windows find the application's icons by resource ID; set
// once by the program before the first window.
void setQtIconSource(std::function<QIcon(int iconId)> source);

// The dialog's QDialog, or null without a window.
QDialog* qtWindow(const CDialogBase& dialog);
// A control's widget by template ID, or null.
QWidget* qtControl(const CDialogBase& dialog, int id);
template <typename Widget>
Widget* qtItem(const CDialogBase& dialog, int id) {
  return dynamic_cast<Widget*>(qtControl(dialog, id));
}
// The dialog whose window this is, or null.
CDialogBase* dialogOfQtWindow(const QWidget* window);

}  // namespace ui
