// What the dialog scenarios need of the toolkit, without naming it: the
// application run with a script inside its modal loop, clicks and keys as
// the operator gives them, waits that keep the windows running, the dialogs
// on screen, the message boxes answered and the save dialog answered. One
// unit per toolkit (scenario_driver_qt.cpp, scenario_driver_windows.cpp).
#pragma once

#include "dialogs/veltrane_dlg.h"
#include "ui/dialog_base.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace scenario {

// Runs the application's start-up with the script inside the connection
// dialog's modal loop; the application then has to end by itself. After a
// fatal failure in the script, or when the application has not ended in
// two minutes, the connection dialog is closed for it.
void runApplication(const std::function<void(CVeltraneDlg&)>& script);

// A click on an enabled button, as the operator's: its handler, and any
// modal window it opens, have run when this returns.
void click(ui::CDialogBase& dialog, int id);
void pressAccelerator(ui::CDialogBase& dialog, ui::Accelerator key);
// Selects the list's row and double-clicks it.
void doubleClickRow(ui::CDialogBase& dialog, int listId, int row);
// Opens the window's context menu and chooses the item with this text; the
// item's handler has run when this returns.
void chooseFromContextMenu(ui::CDialogBase& dialog, const std::string& item);

// The windows' language for the next start: VELTRANE_LANG's value, or the
// desktop's with an empty one.
void setLanguageOverride(const std::string& value);

// Runs the windows until the condition holds or the bound has passed.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::seconds(30));

// The application's dialogs that are on screen.
std::vector<ui::CDialogBase*> shownDialogs();

// While it lives, a watch acts on the windows as they come, also inside the
// modal loops of other windows.
class Watch {
 public:
  virtual ~Watch() = default;
};

// Runs the action once, on the first dialog on screen that it takes (it
// returns true for it).
std::unique_ptr<Watch> whenShown(std::function<bool(ui::CDialogBase&)> action);

template <class Window>
std::unique_ptr<Watch> whenShown(std::function<void(Window&)> action) {
  return whenShown([action](ui::CDialogBase& dialog) {
    auto* window = dynamic_cast<Window*>(&dialog);
    if (window == nullptr) return false;
    action(*window);
    return true;
  });
}

struct AnsweredBox {
  std::string text;
  std::string caption;
};

// Presses OK in every message box while it lives and keeps what they said.
class MessageBoxes : public Watch {
 public:
  // Runs the windows until `count` boxes have been answered in all.
  virtual bool wait(size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) = 0;
  virtual std::vector<AnsweredBox> boxes() const = 0;
};
std::unique_ptr<MessageBoxes> answerMessageBoxes();

// Answers the next save dialog with the path, as typed in its name field.
std::unique_ptr<Watch> answerSaveDialog(const std::string& path);

// When VELTRANE_WINDOW_SCREENSHOTS names a folder, saves the window as it
// is on the screen there, as the PNG file `name` (scripts/screenshots.sh
// makes the Windows pictures so); otherwise does nothing.
void saveWindowPicture(const ui::CDialogBase& dialog, const std::string& name);

}  // namespace scenario
