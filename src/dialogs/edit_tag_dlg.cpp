// CEditTagDlg: initial values, and the read and write of a tag memory bank
// through an AccessSpec and one access inventory.
#include "dialogs/edit_tag_dlg.h"

#include "dialogs/message_captions.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "session/access_run.h"
#include "session/session.h"
#include "session/stop_protocol.h"
#include "ui/busy_cursor.h"
#include "ui/message_box.h"
#include "ui/translate.h"
#include "ui/translation_mark.h"

#include <chrono>
#include <optional>
#include <thread>

using namespace resources;

namespace {

// The result line's texts, the same in both languages.
constexpr const char* kReadingText = QT_TRANSLATE_NOOP("CEditTagDlg", "Reading!!!");
constexpr const char* kWritingText = QT_TRANSLATE_NOOP("CEditTagDlg", "Writing!!!");
constexpr const char* kSuccessText = QT_TRANSLATE_NOOP("CEditTagDlg", "OK!!!");
constexpr const char* kFailureText = QT_TRANSLATE_NOOP("CEditTagDlg", "NG!!!");
// The operations that "%1エラー" names, as the session calls them.
[[maybe_unused]] constexpr const char* kOperationNames[] = {
    QT_TRANSLATE_NOOP("CEditTagDlg", "deleteAllAccessSpecs"), QT_TRANSLATE_NOOP("CEditTagDlg", "addReadAccessSpec"),
    QT_TRANSLATE_NOOP("CEditTagDlg", "addWriteAccessSpec"), QT_TRANSLATE_NOOP("CEditTagDlg", "enableAccessSpec")};

constexpr const char* kInitialPassword = "00000000";  // access password 0
constexpr const char* kInitialStartWord = "2";        // the EPC starts at word 2
constexpr const char* kInitialWordCount = "6";        // a 96-bit EPC

// The EPC Gen2 numbers of the four memory banks, which AccessInputs passes on as memoryBank.
constexpr int32_t kEpcBank = 1;
constexpr int32_t kTidBank = 2;
constexpr int32_t kUserBank = 3;
constexpr int32_t kReservedBank = 0;

// What each field must hold, said when it does not.
constexpr const char* kBadPasswordText = QT_TRANSLATE_NOOP("CEditTagDlg", "アクセスパスワードには16進数を8桁以内で入力してください。");
constexpr const char* kBadStartWordText = QT_TRANSLATE_NOOP("CEditTagDlg", "開始 WORDには0～65535の数を入力してください。");
constexpr const char* kBadWordCountText = QT_TRANSLATE_NOOP("CEditTagDlg", "WORD 数には0～65535の数を入力してください。");
constexpr const char* kBadDataText =
    QT_TRANSLATE_NOOP("CEditTagDlg", "データには16進数を4桁で1ワードとして、1～64ワード入力してください。");

const char* refusalTextOf(TagAccessField field) {
  switch (field) {
    case TagAccessField::AccessPassword: return kBadPasswordText;
    case TagAccessField::StartWord: return kBadStartWordText;
    case TagAccessField::WordCount: return kBadWordCountText;
    case TagAccessField::Data: return kBadDataText;
    case TagAccessField::None: break;
  }
  return nullptr;
}

// Lets the operator see "Reading!!!" or "Writing!!!" before the UI thread blocks.
constexpr auto kPauseBeforeAccess = std::chrono::milliseconds(100);

// Polls for the worker's rest when an access inventory outlasted the wait.
constexpr int kWorkerRestTimerId = 1227;
constexpr int kWorkerRestPollMs = 100;

}  // namespace

CEditTagDlg::CEditTagDlg(ui::CDialogBase* parent) : CDialogBase(FindDialogTemplate(IDD_EDIT_TAG_DIALOG), parent) {}

// session_ is cleared here and fetched anew by each read or write. The EPC goes into its field and
// onto the end of the window title.
void CEditTagDlg::OnInitDialog() {
  SetDlgItemText(IDC_EDIT_TARGET_EPC, targetEpc_);
  SetWindowText(GetWindowText() + targetEpc_);
  session_ = nullptr;
  CheckDlgButton(IDC_RADIO_BANK_EPC, true);
  SetDlgItemText(IDC_EDIT_ACCESS_PASSWORD, kInitialPassword);
  SetDlgItemText(IDC_EDIT_START_WORD, kInitialStartWord);
  SetDlgItemText(IDC_EDIT_WORD_COUNT, kInitialWordCount);
}

void CEditTagDlg::OnCommand(int id) {
  if (id == IDC_BUTTON_READ) {
    ReadTagMemory();
  } else if (id == IDC_BUTTON_WRITE) {
    WriteTagMemory();
  } else {
    CDialogBase::OnCommand(id);
  }
}

// Returns the fields as raw text; only the bank is turned into a number here. EPC is the last
// branch, so it also applies when no bank button is checked.
TagAccessInputs CEditTagDlg::AccessInputs() const {
  TagAccessInputs inputs;
  inputs.epcText = GetDlgItemText(IDC_EDIT_TARGET_EPC);
  inputs.passwordText = GetDlgItemText(IDC_EDIT_ACCESS_PASSWORD);
  if (IsDlgButtonChecked(IDC_RADIO_BANK_TID)) {
    inputs.memoryBank = kTidBank;
  } else if (IsDlgButtonChecked(IDC_RADIO_BANK_USER)) {
    inputs.memoryBank = kUserBank;
  } else if (IsDlgButtonChecked(IDC_RADIO_BANK_RESERVED)) {
    inputs.memoryBank = kReservedBank;
  } else {
    inputs.memoryBank = kEpcBank;
  }
  inputs.wordPointerText = GetDlgItemText(IDC_EDIT_START_WORD);
  inputs.wordCountText = GetDlgItemText(IDC_EDIT_WORD_COUNT);
  inputs.dataText = GetDlgItemText(IDC_EDIT_DATA);
  return inputs;
}

bool CEditTagDlg::RefuseInvalidField(TagAccessField field) {
  const char* text = refusalTextOf(field);
  if (text == nullptr) return false;
  ui::MessageBox(this, tr(text), dialogs::translated(dialogs::kDemoAppCaption));
  return true;
}

// Checks the fields before the buttons are disabled, so a refusal leaves the dialog as it was.
// From there on every path goes through FinishAccess, which brings the buttons back.
void CEditTagDlg::ReadTagMemory() {
  if (RefuseInvalidField(firstInvalidReadField(AccessInputs()))) return;
  EnableAccessButtons(false);
  session_ = CReaderSession::GetInstance();
  ShowResult(kReadingText);
  // The old words go first, so that a failed read cannot leave them standing as if they had just
  // been read.
  SetDlgItemText(IDC_EDIT_DATA, "");
  RedrawItemNow(IDC_EDIT_DATA);
  std::this_thread::sleep_for(kPauseBeforeAccess);

  TagReadRequest request;
  ParseTagAccessInputs(AccessInputs(), request);
  if (session_ == nullptr) {
    ShowResult(kFailureText);
    FinishAccess();
    return;
  }
  const char* failed = nullptr;
  std::optional<ReadResult> result;
  {
    ui::BusyCursor busy;
    // Leftover messages and results are dropped before the new AccessSpec is installed; otherwise
    // waitForFirstReadResult could take an earlier access's result for this one.
    DrainReceivedMessages(session_);
    session_->ClearReadResults();
    // Null means the AccessSpec is in place. Otherwise failed names the operation that went wrong,
    // no inventory is started, and the name goes into the error box.
    failed = installAccessSpec(*session_, request);
    if (!failed) result = RunAccessInventory(kTagMemoryRead, &waitForFirstReadResult);
  }
  if (failed) ShowAccessSpecError(failed);
  // No result and a result code other than 0 both show "NG!!!"; result also stays empty when the
  // installation failed or the inventory did not start.
  if (result && result->resultCode == 0) {
    SetDlgItemText(IDC_EDIT_DATA, formatReadWords(result->readData));
    RedrawItemNow(IDC_EDIT_DATA);
    ShowResult(kSuccessText);
  } else {
    ShowResult(kFailureText);
  }
  FinishAccess();
}

// Follows the same path as ReadTagMemory, but leaves the data field alone, since it holds the
// words to write, and reports only through the result line and the error boxes.
void CEditTagDlg::WriteTagMemory() {
  if (RefuseInvalidField(firstInvalidWriteField(AccessInputs()))) return;
  EnableAccessButtons(false);
  ShowResult(kWritingText);
  std::this_thread::sleep_for(kPauseBeforeAccess);

  TagWriteRequest request;
  ParseTagAccessInputs(AccessInputs(), request);
  session_ = CReaderSession::GetInstance();
  if (session_ == nullptr) {
    ShowResult(kFailureText);
    FinishAccess();
    return;
  }
  const char* failed = nullptr;
  std::optional<WriteResult> result;
  {
    ui::BusyCursor busy;
    DrainReceivedMessages(session_);
    session_->ClearWriteResults();
    failed = installAccessSpec(*session_, request);
    if (!failed) result = RunAccessInventory(kTagMemoryWrite, &waitForFirstWriteResult);
  }
  if (failed) ShowAccessSpecError(failed);
  ShowResult(result && result->resultCode == 0 ? kSuccessText : kFailureText);
  FinishAccess();
}

// Serves both kinds of access: the caller pairs the mode with the wait function for the same kind
// of result, and Result follows from that function.
template <class Result>
std::optional<Result> CEditTagDlg::RunAccessInventory(
    int32_t mode, std::optional<Result> (*waitForFirst)(CReaderSession&, const std::function<bool()>&)) {
  // Set before StartInventory, so the mode is already in the session when the run begins.
  session_->accessMode = mode;
  if (session_->StartInventory() != 0) return std::nullopt;
  // The lambda lets the wait end early once the session shows a failed start, since no result can
  // be expected then.
  std::optional<Result> result =
      waitForFirst(*session_, [this] { return session_->CurrentStartResult().outcome == kStartFailed; });
  // Asked with or without a result. This is only the request; the run is brought to its end in
  // FinishAccess.
  requestInventoryStop(*session_);
  return result;
}

// The operation name is translated too and then fills %1, as in "addReadAccessSpecエラー".
void CEditTagDlg::ShowAccessSpecError(const char* operation) {
  ui::MessageBox(this, ui::formatText(tr("%1エラー"), {tr(operation)}), dialogs::translated(dialogs::kDemoAppCaption));
}

void CEditTagDlg::ShowResult(const char* text) {
  SetDlgItemText(IDC_STATIC_RESULT, tr(text));
  // The access then holds the UI thread: the line must show now.
  RedrawItemNow(IDC_STATIC_RESULT);
}

// Runs after a failed access as well, so that the closing steps of finishAccessRun are not
// skipped.
void CEditTagDlg::FinishAccess() {
  if (session_ == nullptr) {
    EnableAccessButtons(true);
    return;
  }
  AccessRunEnd end;
  {
    ui::BusyCursor busy;
    end = finishAccessRun(*session_);
  }
  if (end == AccessRunEnd::kAccessSpecsLeft) ShowAccessSpecError("deleteAllAccessSpecs");
  if (end == AccessRunEnd::kWorkerBusy) ui::MessageBox(this, dialogs::translated(dialogs::kStopErrorText), dialogs::translated(dialogs::kDemoAppCaption));
  // A worker still busy keeps the link: the buttons wait for it.
  const bool atRest = session_->WorkerAtRest();
  // One answer decides both steps: at rest the buttons return at once, otherwise they stay
  // disabled and OnTimer enables them later. Asking twice could see the worker come to rest in
  // between and leave the buttons disabled with no timer.
  EnableAccessButtons(atRest);
  if (!atRest) SetTimer(kWorkerRestTimerId, kWorkerRestPollMs);
}

// Other timers, and polls that find the worker still busy, return without effect, so the timer
// keeps running until the worker rests.
void CEditTagDlg::OnTimer(int id) {
  if (id != kWorkerRestTimerId || session_ == nullptr || !session_->WorkerAtRest()) return;
  KillTimer(kWorkerRestTimerId);
  EnableAccessButtons(true);
}

void CEditTagDlg::EnableAccessButtons(bool enabled) {
  EnableItem(IDC_BUTTON_READ, enabled);
  EnableItem(IDC_BUTTON_WRITE, enabled);
}
