// Dialog templates as the Win32 dialog manager takes them: an in-memory
// DLGTEMPLATEEX for DialogBoxIndirectParamW and CreateDialogIndirectParamW,
// so that dialog units mean what they mean on Windows, and what a template
// cannot carry (combo box items, edit limits), set once the dialog exists.
// Texts pass through the caller's translator. Windows only.
#pragma once

#include "ui/dialog_template.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace ui {

// The text a person reads for a source text (UTF-8, the Japanese source) in
// a translation context (the dialog class's name); UTF-8.
using TextTranslator = std::function<std::string(const char* context, const std::string& sourceText)>;

// The translator that shows every source text as it is.
std::string keepSourceText(const char* context, const std::string& sourceText);

// A caption or control text as shown: translated in the template's context
// (a template without one keeps its texts), then %1 filled with the argument
// when there is one.
std::string shownText(const DialogTemplate& dialogTemplate, const std::string& text, const std::string& argument,
                      const TextTranslator& translate);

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
