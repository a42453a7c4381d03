// CAboutDlg: the about box (template 100), opened modally from the
// connection dialog's context menu or F1. It has no data of its own.
#pragma once

#include "ui/dialog_base.h"

class CAboutDlg : public ui::CDialogBase {
 public:
  explicit CAboutDlg(ui::CDialogBase* parent = nullptr);
};
