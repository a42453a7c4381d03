// CDialogBase: a dialog built from a template, with the dialog framework's
// habits that the application's dialogs rely on:
//  - controls looked up by template ID, with small typed helpers;
//  - virtual handlers: OnInitDialog (before the window first shows),
//    OnCommand (button clicks, Enter and Escape, accelerators, menu items),
//    OnControlChanged (the operator changed a combo box), OnTimer (timers by
//    ID), OnPostedMessage (messages posted to the dialog, delivered later on
//    the UI thread), OnClose (close box or a posted kCloseMessage),
//    OnContextMenu and OnDestroy (once, when the window goes);
//  - DoModal with a modal loop of its own, so the dialog may hide itself and
//    keep running; or Create for a modeless window;
//  - Enter and Escape as ui::KeyHandling says.
// Owned windows (dialogs constructed with this one as parent) are destroyed
// before this one, as the framework does. The window itself is the
// toolkit's (ui::DialogWindow); nothing here names a toolkit.
#pragma once

#include "ui/dialog_template.h"
#include "ui/dialog_window.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// The message that asks a dialog to close, like the close box does.
constexpr int kCloseMessage = 0x0010;

class CDialogBase : public DialogEvents {
 public:
  // Builds the window and its controls from the template. A missing
  // template gives no window: DoModal returns -1 and Create false. parent,
  // when given, owns this window.
  explicit CDialogBase(const DialogTemplate* dialogTemplate, CDialogBase* parent = nullptr,
                       KeyHandling keys = KeyHandling::DialogKeys);
  virtual ~CDialogBase();
  CDialogBase(const CDialogBase&) = delete;
  CDialogBase& operator=(const CDialogBase&) = delete;

  // Runs the dialog modally: OnInitDialog, show, loop until EndDialog, then
  // destroy the window (owned windows, OnDestroy). Returns the EndDialog
  // result, or -1 when there is no template or the window is already gone.
  int DoModal();
  // Creates the window modeless: OnInitDialog; the caller shows it.
  bool Create();
  // Ends the modal loop with this result (or hides a modeless window).
  void EndDialog(int result);
  // Destroys the window once: hides it, destroys the windows it owns, runs
  // OnDestroy and kills its timers. The object stays until its owner deletes
  // it; its window cannot be made again.
  void DestroyWindow();
  bool IsWindowDestroyed() const { return destroyed_; }

  void ShowWindow(bool shown);
  bool IsWindowVisible() const;
  // Raises the window above the others and gives it the focus.
  void BringToFront();
  void SetIcon(int iconId);

  // Texts in UTF-8: an edit's text, a button's or label's caption, a combo
  // box's shown text (the selected entry, or the edit field's text).
  void SetDlgItemText(int id, std::string_view text);
  std::string GetDlgItemText(int id) const;
  // The window's title.
  void SetWindowText(std::string_view text);
  std::string GetWindowText() const;
  // A source text as the operator reads it: translated in the context of
  // the template's texts (the dialog class's name).
  std::string tr(const char* sourceText) const;
  void EnableItem(int id, bool enabled);
  // Draws the control at once, before the UI thread goes on to work that
  // keeps it from drawing.
  void RedrawItemNow(int id);
  // Edit fields: the most characters typing may give (0 = no limit).
  void LimitText(int id, int maxLength);
  void SetItemFont(int id, const ControlFont& font);
  // Check boxes and radio buttons. Checking a radio button unchecks the
  // others of its group.
  void CheckDlgButton(int id, bool checked);
  bool IsDlgButtonChecked(int id) const;
  // Combo boxes and drop-down lists. Positions count from 0; -1 = none.
  void SetComboItems(int id, const std::vector<std::string>& items);  // nothing selected afterwards
  // Selects the entry at a position; a position outside the list clears
  // the selection (and the edit field) and returns false.
  bool SelectComboPosition(int id, int position);
  int ComboCurrentPosition(int id) const;
  int ComboCount(int id) const;
  std::string ComboItemText(int id, int position) const;
  // The report-view list with this ID, or null.
  CReportList* ReportList(int id) const;

  // Timers by ID: setting an ID that runs replaces it. SetTimer returns
  // false when the timer cannot be set (negative period, window gone).
  bool SetTimer(int id, int milliseconds);
  void KillTimer(int id);

  // Posts a message; OnPostedMessage gets it later on the UI thread, unless
  // the window is gone by then. Safe to call from any thread.
  void PostMessage(int message);

  // An item of the window's system menu, which sends commandId to OnCommand.
  void AppendSystemMenuItem(int commandId, std::string_view text);
  // A key that sends commandId to OnCommand wherever the focus is.
  void AddAccelerator(Accelerator key, int commandId);
  // Runs a context menu at the mouse pointer: the chosen item's command ID,
  // or 0 for none.
  int TrackPopupMenu(const std::vector<MenuItem>& items);

  // The toolkit's window, for the toolkit's own units; null without a template.
  DialogWindow* window() const { return window_.get(); }

 protected:
  virtual void OnInitDialog() {}
  // The default sends kIdOk to OnOK and kIdCancel to OnCancel.
  virtual void OnCommand(int id);
  virtual void OnOK() { EndDialog(kIdOk); }
  virtual void OnCancel() { EndDialog(kIdCancel); }
  virtual void OnControlChanged(int /*id*/, ControlChange /*change*/) {}
  virtual void OnTimer(int /*id*/) {}
  // The default sends kCloseMessage to OnClose.
  virtual void OnPostedMessage(int message);
  // The close box or kCloseMessage. The default sends kIdCancel to
  // OnCommand, as a Cancel button would.
  virtual void OnClose() { OnCommand(kIdCancel); }
  virtual void OnContextMenu() {}
  virtual void OnDestroy() {}

 private:
  // The window's events, which reach the handlers while the window lives.
  void onCommand(int id) override;
  void onControlChanged(int id, ControlChange change) override;
  void onTimer(int id) override;
  void onPostedMessage(int message) override;
  void onClose() override;
  void onContextMenu() override;
  void initialiseOnce();

  const DialogTemplate* template_;
  CDialogBase* parent_;
  std::vector<CDialogBase*> owned_;
  std::unique_ptr<DialogWindow> window_;
  int result_ = -1;
  bool initialised_ = false;
  bool ended_ = false;
  bool destroyed_ = false;
};

}  // namespace ui
