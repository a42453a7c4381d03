// What typing may put into an edit field: at most a number of characters
// and, optionally, only the digits 0 to 9. Like the framework's edit limits
// it checks what the operator types: text set by the program is shown whole,
// even when it is longer than the limit or holds other characters.
#pragma once

#include <QLineEdit>
#include <QValidator>

namespace ui {

class EditInputLimit : public QValidator {
 public:
  EditInputLimit(int maxLength, bool digitsOnly, QLineEdit* edit);

  void setMaxLength(int maxLength) { maxLength_ = maxLength; }

  State validate(QString& input, int& position) const override;

 private:
  QString textBefore_;  // the field's text before the edit being checked
  int maxLength_;  // in characters; 0 = no limit
  bool digitsOnly_;
};

}  // namespace ui
