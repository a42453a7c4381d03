// A modal QMessageBox for ui::MessageBox.
#include "ui/message_box.h"

#include "ui/dialog_base.h"
#include "ui/dialog_window_qt.h"
#include "ui/qt_text.h"

#include <QMessageBox>

namespace ui {

// Runs the box over the given dialog's window, or with no parent for null, and returns kIdOk even
// when Escape closes it.
int MessageBox(const CDialogBase* parent, std::string_view text, std::string_view caption, MessageBoxButtons,
               MessageBoxIcon icon) {
  QMessageBox box(icon == MessageBoxIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                  qtText(caption), qtText(text), QMessageBox::Ok, parent != nullptr ? qtWindow(*parent) : nullptr);
  // Keeps a message with "<b>" in it from being rendered as rich text.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  return kIdOk;
}

}  // namespace ui
