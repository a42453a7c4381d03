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

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CReaderSession;
struct TagAccessInputs;
enum class TagAccessField;

class CEditTagDlg : public ui::CDialogBase {
 public:
  explicit CEditTagDlg(ui::CDialogBase* parent = nullptr);

  // The target tag's EPC text as the inventory list shows it; given before
  // the dialog runs.
  void SetTargetEpc(const std::string& epcText) { targetEpc_ = epcText; }

 protected:
  void OnInitDialog() override;
  void OnCommand(int id) override;
  void OnTimer(int id) override;

 private:
  void ReadTagMemory();
  void WriteTagMemory();
  TagAccessInputs AccessInputs() const;
  // Says in a box what the field must hold; false when there is none.
  bool RefuseInvalidField(TagAccessField field);
  // The log line is already written; this shows "<operation>エラー".
  void ShowAccessSpecError(const char* operation);
  void ShowResult(const char* text);
  // Starts the access inventory in the given mode and waits up to 6000 ms for
  // its first result (less when the worker could not start it), then asks the
  // worker to stop. None when no result came.
  template <class Result>
  std::optional<Result> RunAccessInventory(int32_t mode,
                                           std::optional<Result> (*waitForFirst)(CReaderSession&,
                                                                                 const std::function<bool()>&));
  // Ends the run (the worker's stop steps, no AccessSpec of the run left on
  // the reader, with a box when that failed), then enables the two buttons
  // again once the worker is at rest.
  void FinishAccess();
  void EnableAccessButtons(bool enabled);

  std::string targetEpc_;
  CReaderSession* session_ = nullptr;  // taken at each read or write
};
