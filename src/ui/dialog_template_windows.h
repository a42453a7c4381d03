// Dialog templates as the Win32 dialog manager takes them: an in-memory
// DLGTEMPLATEEX for DialogBoxIndirectParamW and CreateDialogIndirectParamW,
// so that dialog units mean what they mean on Windows, and what a template
// cannot carry (combo box items, edit limits), set once the dialog exists.
// Texts pass through the caller's translator. Windows only.
#pragma once

#include "ui/dialog_template.h"

#include <windows.h>

#include <string>
#include <vector>

namespace ui {

// The dialog manager's template of a dialog, in memory of its own.
class NativeDialogTemplate {
public:
  NativeDialogTemplate(const DialogTemplate& dialogTemplate, const TextTranslator& translate);

  // Valid as long as this object lives.
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(memory_.data()); }

private:
  std::vector<DWORD> memory_;  // DWORDs: the template and its items start DWORD-aligned
};

// Fills a dialog made from the template, after WM_INITDIALOG: the items of
// its combo boxes, in order and with none selected, and the most characters
// each edit takes.
void fillControls(HWND dialog, const DialogTemplate& dialogTemplate);

}  // namespace ui
