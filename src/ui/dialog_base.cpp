// CDialogBase: the dialog's life (initialisation once, the modal loop, the
// teardown of owned windows), its handlers, and the control helpers, which
// the toolkit's window carries out.
#include "ui/dialog_base.h"

#include "ui/translate.h"

#include <algorithm>

namespace ui {

// Takes a dialog from its template to its teardown and stands between the derived class and the
// toolkit window in window_. The control helpers pass calls down to that window and do nothing, or
// return an empty value, when there is none; the lower-case handlers pass its events up to the
// overridable ones until destroyed_ is set. Create or DoModal initialises the dialog, EndDialog
// records a result and leaves the loop, and DestroyWindow takes the owned dialogs down before
// their owner. A parent lists its dialogs in owned_ but does not delete them, so constructor and
// destructor keep that list true.
CDialogBase::CDialogBase(const DialogTemplate* dialogTemplate, CDialogBase* parent, KeyHandling keys)
    : template_(dialogTemplate), parent_(parent) {
  if (template_ != nullptr)
    window_ = createDialogWindow(*template_, parent_ != nullptr ? parent_->window() : nullptr, keys, *this);
  if (parent_ != nullptr) parent_->owned_.push_back(this);
}

CDialogBase::~CDialogBase() {
  if (parent_ != nullptr) std::erase(parent_->owned_, this);
  // A window goes before the window that owns it.
  for (CDialogBase* owned : owned_) {
    // An owned dialog may outlive this one. Without a parent its destructor will not reach into
    // this list, and its window is released here because this dialog's own window_ goes only after
    // the destructor's body. From then on its helpers act as for a dialog without a window.
    owned->parent_ = nullptr;
    owned->window_.reset();
  }
}

void CDialogBase::initialiseOnce() {
  if (initialised_) return;
  // Set before the call, so that a Create or DoModal made from within OnInitDialog does not start
  // it again.
  initialised_ = true;
  OnInitDialog();
}

int CDialogBase::DoModal() {
  if (window_ == nullptr || destroyed_) return -1;
  // Cleared before the initialisation, not after: if OnInitDialog calls EndDialog(2), the loop is
  // skipped and 2 is returned. As the dialog is destroyed on the way out, a second DoModal returns
  // -1.
  ended_ = false;
  initialiseOnce();
  if (!ended_) window_->runModalLoop();
  DestroyWindow();
  // A loop left without EndDialog means the application is quitting.
  return ended_ ? result_ : -1;
}

bool CDialogBase::Create() {
  if (window_ == nullptr || destroyed_) return false;
  // Only initialises; Create itself does not show the window, ShowWindow does.
  initialiseOnce();
  return true;
}

void CDialogBase::EndDialog(int result) {
  // Recorded even without a window. The window is merely hidden here: DoModal destroys it once its
  // loop returns, while a dialog opened with Create stays usable until DestroyWindow.
  result_ = result;
  ended_ = true;
  if (window_ == nullptr) return;
  window_->exitModalLoop();
  window_->hide();
}

void CDialogBase::DestroyWindow() {
  if (destroyed_) return;
  // Set first, so that a DestroyWindow called again from OnDestroy returns at once and events
  // raised by the teardown are dropped by the lower-case handlers.
  destroyed_ = true;
  if (window_ != nullptr) window_->hide();
  // An owned window's OnDestroy may delete another owned window.
  const std::vector<CDialogBase*> owned = owned_;
  // The loop runs over the copy but asks the live list before touching a pointer. If A and B are
  // owned and A's OnDestroy deletes B, B's destructor removes it from owned_, so the stale pointer
  // in the copy is skipped.
  for (CDialogBase* window : owned) {
    if (std::find(owned_.begin(), owned_.end(), window) != owned_.end()) window->DestroyWindow();
  }
  // Runs while the window still exists: the text and state helpers test window_, not destroyed_,
  // so OnDestroy can still read the controls.
  OnDestroy();
  if (window_ != nullptr) window_->destroy();
}

void CDialogBase::ShowWindow(bool shown) {
  if (window_ == nullptr || destroyed_) return;
  if (shown) {
    window_->show();
  } else {
    window_->hide();
  }
}

bool CDialogBase::IsWindowVisible() const { return window_ != nullptr && !destroyed_ && window_->isVisible(); }

void CDialogBase::BringToFront() {
  if (window_ != nullptr && !destroyed_) window_->bringToFront();
}

void CDialogBase::SetIcon(int iconId) {
  if (window_ != nullptr) window_->setIcon(iconId);
}

void CDialogBase::SetDlgItemText(int id, std::string_view text) {
  if (window_ != nullptr) window_->setText(id, text);
}

std::string CDialogBase::GetDlgItemText(int id) const { return window_ != nullptr ? window_->text(id) : std::string(); }

void CDialogBase::SetWindowText(std::string_view text) {
  if (window_ != nullptr) window_->setTitle(text);
}

std::string CDialogBase::GetWindowText() const { return window_ != nullptr ? window_->title() : std::string(); }

std::string CDialogBase::tr(const char* sourceText) const {
  // Without a translation context the source text is returned as it stands.
  if (template_ == nullptr || template_->translationContext == nullptr) return sourceText;
  return translate(template_->translationContext, sourceText);
}

void CDialogBase::EnableItem(int id, bool enabled) {
  if (window_ != nullptr) window_->enable(id, enabled);
}

void CDialogBase::RedrawItemNow(int id) {
  if (window_ != nullptr) window_->redrawNow(id);
}

void CDialogBase::LimitText(int id, int maxLength) {
  if (window_ != nullptr) window_->limitText(id, maxLength);
}

void CDialogBase::SetItemFont(int id, const ControlFont& font) {
  if (window_ != nullptr) window_->setControlFont(id, font);
}

void CDialogBase::CheckDlgButton(int id, bool checked) {
  if (window_ != nullptr) window_->setChecked(id, checked);
}

bool CDialogBase::IsDlgButtonChecked(int id) const { return window_ != nullptr && window_->isChecked(id); }

void CDialogBase::SetComboItems(int id, const std::vector<std::string>& items) {
  if (window_ != nullptr) window_->setComboItems(id, items);
}

bool CDialogBase::SelectComboPosition(int id, int position) {
  return window_ != nullptr && window_->selectComboPosition(id, position);
}

int CDialogBase::ComboCurrentPosition(int id) const { return window_ != nullptr ? window_->comboCurrentPosition(id) : -1; }

int CDialogBase::ComboCount(int id) const { return window_ != nullptr ? window_->comboCount(id) : 0; }

std::string CDialogBase::ComboItemText(int id, int position) const {
  return window_ != nullptr ? window_->comboItemText(id, position) : std::string();
}

CReportList* CDialogBase::ReportList(int id) const { return window_ != nullptr ? window_->reportList(id) : nullptr; }

bool CDialogBase::SetTimer(int id, int milliseconds) {
  // Zero milliseconds is accepted, a negative time is not. A destroyed dialog gets no new timer,
  // though KillTimer still works, so OnDestroy can stop the running ones.
  if (window_ == nullptr || destroyed_ || milliseconds < 0) return false;
  return window_->startTimer(id, milliseconds);
}

void CDialogBase::KillTimer(int id) {
  if (window_ != nullptr) window_->killTimer(id);
}

void CDialogBase::PostMessage(int message) {
  if (window_ != nullptr) window_->postMessage(message);
}

void CDialogBase::AppendSystemMenuItem(int commandId, std::string_view text) {
  if (window_ != nullptr) window_->addSystemMenuItem(commandId, text);
}

void CDialogBase::AddAccelerator(Accelerator key, int commandId) {
  if (window_ != nullptr) window_->addAccelerator(key, commandId);
}

int CDialogBase::TrackPopupMenu(const std::vector<MenuItem>& items) {
  // Also 0 when no menu can be shown, so a menu item with command 0 could not be told apart from
  // that.
  return window_ != nullptr && !destroyed_ ? window_->trackPopupMenu(items) : 0;
}

void CDialogBase::OnCommand(int id) {
  // An override that does not pass these two IDs on here loses OnOK and OnCancel.
  if (id == kIdOk) {
    OnOK();
  } else if (id == kIdCancel) {
    OnCancel();
  }
}

void CDialogBase::OnPostedMessage(int message) {
  // Lets a close be requested through PostMessage; it takes the same OnClose as the window's own
  // close event.
  if (message == kCloseMessage) OnClose();
}

void CDialogBase::onCommand(int id) {
  if (!destroyed_) OnCommand(id);
}

void CDialogBase::onControlChanged(int id, ControlChange change) {
  if (!destroyed_) OnControlChanged(id, change);
}

void CDialogBase::onTimer(int id) {
  if (!destroyed_) OnTimer(id);
}

void CDialogBase::onPostedMessage(int message) {
  // A message posted before DestroyWindow but delivered after it ends here, so OnPostedMessage
  // need not check for a destroyed dialog.
  if (!destroyed_) OnPostedMessage(message);
}

void CDialogBase::onClose() {
  if (!destroyed_) OnClose();
}

void CDialogBase::onContextMenu() {
  if (!destroyed_) OnContextMenu();
}

}  // namespace ui
