// CEditTagDlg: the tag memory dialog (template 131). It reads or writes one
// memory bank of the tag whose EPC the inventory window gives it: the
// fields become a TagReadRequest or TagWriteRequest, the AccessSpec goes to
// the reader, the session's worker runs one inventory in access mode, and
// the dialog waits up to 6 s for the first result, stops the inventory and
// shows the words read, "OK!!!" or "NG!!!". Each access runs to its end
// inside the button handler on the UI thread; the dialog is modal and
// blocks meanwhile.
#pragma once

#include "ui/dialog_base.h"

#include <QString>

class CReaderSession;
struct TagAccessInputs;

class CEditTagDlg : public ui::CDialogBase {
 public:
  explicit CEditTagDlg(QWidget* parent = nullptr);

  // The target tag's EPC text as the inventory list shows it; given before
  // the dialog runs.
  void SetTargetEpc(const QString& epcText) { targetEpc_ = epcText; }

 protected:
  void OnInitDialog() override;
  void OnCommand(int id) override;

 private:
  void ReadTagMemory();
  void WriteTagMemory();
  TagAccessInputs AccessInputs() const;
  // The log line is already written; this shows "<operation>エラー".
  void ShowAccessSpecError(const char* operation);
  void ShowResult(const char* text);
  // Waits for the worker when it took the start of an access inventory (a
  // refused start leaves nothing to wait for), then enables the two buttons
  // again.
  void FinishAccess(bool inventoryStarted);
  void EnableAccessButtons(bool enabled);

  QString targetEpc_;
  CReaderSession* session_ = nullptr;  // taken at each read or write
};
