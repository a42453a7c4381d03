// A modal QMessageBox for ui::MessageBox.
#include "ui/message_box.h"

#include "ui/dialog_template.h"

#include <QMessageBox>

namespace ui {

int MessageBox(QWidget* parent, const QString& text, const QString& caption, MessageBoxButtons,
               MessageBoxIcon icon) {
  QMessageBox box(icon == MessageBoxIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon, caption, text,
                  QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  return kIdOk;
}

}  // namespace ui
