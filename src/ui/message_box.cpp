// A modal QMessageBox for ui::MessageBox.
#include "ui/message_box.h"

#include "ui/dialog_template.h"
#include "ui/qt_text.h"

#include <QMessageBox>

namespace ui {

// Blocks in a nested event loop until the box closes, then returns kIdOk however it was closed.
int MessageBox(QWidget* parent, std::string_view text, std::string_view caption, MessageBoxButtons,
               MessageBoxIcon icon) {
  QMessageBox box(icon == MessageBoxIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                  qtText(caption), qtText(text), QMessageBox::Ok, parent);
  // Without this Qt guesses the format, and text that looks like HTML would lose its tags.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  return kIdOk;
}

}  // namespace ui
