// A dialog for the ui tests: built from a small template of its own and
// recording every handler call as a line ("command 11", "timer 7", ...).
#pragma once

#include "ui/dialog_base.h"

#include <QThread>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace uitest {

// IDs of the test template's controls.
constexpr int kEdit = 10;
constexpr int kButton = 11;
constexpr int kComboEdit = 12;
constexpr int kDropDown = 13;
constexpr int kLimitedDigits = 14;  // digits only, at most 3 typed
constexpr int kDigits = 15;         // digits only
constexpr int kRadioA = 20;
constexpr int kRadioB = 21;
constexpr int kDefaultButton = 30;

// withDefaultButton: whether kDefaultButton is the default push button.
inline ui::DialogTemplate testTemplate(bool withDefaultButton) {
  using ui::ControlKind;
  // Group starts bound the radio run: kRadioA opens it, kRadioB belongs to it, and kDefaultButton
  // opens the next group. A radio button added to the run has to stand between kRadioA and
  // kDefaultButton.
  return {
      .id = 900,
      .caption = "test",
      .width = 220,
      .height = 120,
      .font = {"MS Shell Dlg", 9},
      .controls =
          {
              {.id = kEdit, .kind = ControlKind::Edit, .rect = {5, 5, 60, 14}},
              {.id = kButton, .kind = ControlKind::PushButton, .text = "Go", .rect = {70, 5, 40, 14}},
              {.id = kComboEdit,
               .kind = ControlKind::ComboBoxEdit,
               .rect = {5, 25, 60, 14},
               .items = {"10", "11", "12"}},
              {.id = kDropDown,
               .kind = ControlKind::DropDownList,
               .rect = {70, 25, 60, 14},
               .items = {"a", "b", "c"}},
              {.id = kLimitedDigits,
               .kind = ControlKind::Edit,
               .rect = {5, 45, 60, 14},
               .styles = ui::kDigitsOnly,
               .maxLength = 3},
              {.id = kDigits, .kind = ControlKind::Edit, .rect = {70, 45, 60, 14}, .styles = ui::kDigitsOnly},
              {.id = kRadioA,
               .kind = ControlKind::RadioButton,
               .text = "A",
               .rect = {5, 65, 30, 10},
               .styles = ui::kGroupStart},
              {.id = kRadioB, .kind = ControlKind::RadioButton, .text = "B", .rect = {40, 65, 30, 10}},
              {.id = kDefaultButton,
               .kind = withDefaultButton ? ControlKind::DefaultPushButton : ControlKind::PushButton,
               .text = "Default",
               .rect = {150, 90, 60, 16},
               .styles = ui::kGroupStart},
          },
  };
}

// Handlers append to a log that the test owns, so the order of calls can be checked across several
// dialogs writing to the same vector. Commands, posted messages and closes go on to CDialogBase
// after being logged; control changes, timers and destruction are only logged.
class RecordingDialog : public ui::CDialogBase {
 public:
  // The log is kept by pointer and must outlive the dialog, which may still write "destroy" late.
  // A name goes in front of each line as it stands, so a separator such as a space has to be part
  // of it.
  RecordingDialog(const ui::DialogTemplate* dialogTemplate, std::vector<std::string>* log, std::string name = "",
                  ui::CDialogBase* parent = nullptr, ui::KeyHandling keys = ui::KeyHandling::DialogKeys)
      : CDialogBase(dialogTemplate, parent, keys), log_(log), name_(std::move(name)) {}

  // Runs after the init line is logged, so what it sets off is logged behind that line.
  std::function<void()> onInit;
  // Thread that handled the latest posted message, null until one arrives; a test compares it with
  // its own thread to see where a post was delivered.
  Qt::HANDLE postedOnThread = nullptr;

  // Compares whole lines with the dialog's name in front: "timer 7" does not match "timer 70", nor
  // the same line of a dialog with another name.
  bool saw(const std::string& line) const { return std::count(log_->begin(), log_->end(), name_ + line) > 0; }
  long count(const std::string& line) const { return std::count(log_->begin(), log_->end(), name_ + line); }

 protected:
  void OnInitDialog() override {
    // Tells whether the window was already on screen when the handler ran, which the order of the
    // log lines alone would not show.
    record(IsWindowVisible() ? "init while visible" : "init");
    if (onInit) onInit();
  }
  void OnCommand(int id) override {
    // Logged before the base acts, so lines that the base's handling causes come after the
    // command.
    record("command " + std::to_string(id));
    CDialogBase::OnCommand(id);
  }
  void OnControlChanged(int id, ui::ControlChange change) override {
    // EditChanged gives "changed 12 edit"; any other kind of change is logged as "selection".
    record("changed " + std::to_string(id) + (change == ui::ControlChange::EditChanged ? " edit" : " selection"));
  }
  void OnTimer(int id) override { record("timer " + std::to_string(id)); }
  void OnPostedMessage(int message) override {
    postedOnThread = QThread::currentThreadId();
    record("message " + std::to_string(message));
    CDialogBase::OnPostedMessage(message);
  }
  void OnClose() override {
    record("close");
    CDialogBase::OnClose();
  }
  void OnDestroy() override { record("destroy"); }

 private:
  void record(const std::string& line) { log_->push_back(name_ + line); }

  // Not owned; shared with the test and possibly with other dialogs.
  std::vector<std::string>* log_;
  std::string name_;
};

}  // namespace uitest
