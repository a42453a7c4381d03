// The about box: the template's texts and its OK button, nothing more.
#include "dialogs/about_dlg.h"

#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"

CAboutDlg::CAboutDlg(ui::CDialogBase* parent)
    : CDialogBase(resources::FindDialogTemplate(resources::IDD_ABOUTBOX), parent, ui::KeyHandling::DialogKeys) {}
