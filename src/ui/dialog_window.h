// DialogWindow: what a toolkit does for a ui::CDialogBase. The dialog's
// behaviour (its handlers, its modal and modeless life, the order of its
// teardown) lives once in CDialogBase; the window, its controls, its timers
// and its menus live in one unit per toolkit (dialog_window_qt.cpp on Linux,
// dialog_window_windows.cpp on Windows). Texts cross as UTF-8.
#pragma once

#include "ui/dialog_template.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class CReportList;

// Enter and Escape in a dialog, seen before the focused control gets them:
//  - DialogKeys, the dialog framework's: Enter sends the command of the
//    focused push button, or else of the enabled default push button, or
//    else kIdOk (so a dialog without a default button that ignores kIdOk
//    ignores Enter in its fields); Escape sends kIdCancel.
//  - SwallowEnterEscape: key-downs of Enter and Escape addressed to the
//    dialog or any of its controls are dropped, so neither ends the window
//    nor reaches a field.
// Keys addressed to other windows (a combo box's open list) pass untouched.
enum class KeyHandling { DialogKeys, SwallowEnterEscape };

// What the operator changed in a combo box.
enum class ControlChange {
  SelectionChanged,  // chose an entry of the list
  EditChanged,       // typed in the edit field (the selection is then cleared)
};

// Keys that send a command wherever the focus is in the window.
enum class Accelerator {
  Save,  // Ctrl+S
  Help,  // F1
};

// An entry of a context menu: the command it sends, its text, and the
// accelerator shown beside it, if any.
struct MenuItem {
  int commandId;
  std::string text;
  std::optional<Accelerator> accelerator;
};

// A font for one control: the face the template world names, its cell
// height in pixels, bold or not. The toolkit maps a face it lacks to one
// that draws the same script.
struct ControlFont {
  std::string face;
  int pixelHeight;
  bool bold;
};

// What the window tells its dialog. Called on the UI thread only.
class DialogEvents {
 public:
  // Button clicks; Enter and Escape as the window's ui::KeyHandling says;
  // accelerators; the window's own menu items.
  virtual void onCommand(int id) = 0;
  virtual void onControlChanged(int id, ControlChange change) = 0;
  virtual void onTimer(int id) = 0;
  // A message posted with postMessage; not delivered once the window is gone.
  virtual void onPostedMessage(int message) = 0;
  // The close box.
  virtual void onClose() = 0;
  // The operator asked for the context menu of the window or of a control
  // that has none of its own.
  virtual void onContextMenu() = 0;

 protected:
  ~DialogEvents() = default;
};

class DialogWindow {
 public:
  virtual ~DialogWindow() = default;

  // The window.
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool isVisible() const = 0;
  // Raises the window above the others and gives it the focus.
  virtual void bringToFront() = 0;
  // Shows the window modal to the application and runs events until
  // exitModalLoop, or until the application quits.
  virtual void runModalLoop() = 0;
  virtual void exitModalLoop() = 0;
  // Destroys the native window; nothing of it is delivered afterwards.
  virtual void destroy() = 0;
  virtual void setTitle(std::string_view text) = 0;
  virtual std::string title() const = 0;
  // The icon of the application's resources with this ID.
  virtual void setIcon(int iconId) = 0;

  // Controls by template ID; an unknown ID does nothing, reads as empty.
  virtual void setText(int id, std::string_view text) = 0;
  virtual std::string text(int id) const = 0;
  virtual void enable(int id, bool enabled) = 0;
  virtual void redrawNow(int id) = 0;
  virtual void limitText(int id, int maxLength) = 0;
  virtual void setChecked(int id, bool checked) = 0;
  virtual bool isChecked(int id) const = 0;
  virtual void setComboItems(int id, const std::vector<std::string>& items) = 0;
  virtual bool selectComboPosition(int id, int position) = 0;
  virtual int comboCurrentPosition(int id) const = 0;
  virtual int comboCount(int id) const = 0;
  virtual std::string comboItemText(int id, int position) const = 0;
  virtual void setControlFont(int id, const ControlFont& font) = 0;
  // The report-view list with this ID, or null.
  virtual CReportList* reportList(int id) = 0;

  // Timers by ID; postMessage may be called from any thread.
  virtual bool startTimer(int id, int milliseconds) = 0;
  virtual void killTimer(int id) = 0;
  virtual void postMessage(int message) = 0;

  // An item of the window's own menu (the system menu), which sends
  // commandId to onCommand.
  virtual void addSystemMenuItem(int commandId, std::string_view text) = 0;
  virtual void addAccelerator(Accelerator key, int commandId) = 0;
  // Runs a context menu at the mouse pointer; the chosen item's command ID,
  // or 0 when the operator chose none.
  virtual int trackPopupMenu(const std::vector<MenuItem>& items) = 0;
};

// Builds the window and its controls from the template, owned by owner's
// window when given. A window whose template cannot be built is empty.
std::unique_ptr<DialogWindow> createDialogWindow(const DialogTemplate& dialogTemplate, DialogWindow* owner,
                                                 KeyHandling keys, DialogEvents& events);

}  // namespace ui
