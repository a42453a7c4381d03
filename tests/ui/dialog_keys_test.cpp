// Enter and Escape: the dialog keys of the framework, and swallowing them
// for the windows that must not react to either.
#include "recording_dialog.h"

#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "ui/dialog_window_qt.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

using uitest::RecordingDialog;

// One row of the table below: how the dialog is set up, which control gets which key, and the
// first log entry this must produce.
struct KeyCase {
  // Becomes part of the test's name, so it must be unique among the rows and hold only letters,
  // digits and underscores.
  const char* name;
  ui::KeyHandling handling;
  bool withDefaultButton;
  // Matters only in rows with a default button.
  bool defaultButtonEnabled;
  int target;  // control that gets the key; 0 = the dialog itself
  Qt::Key key;
  const char* expectedCommand;  // nullptr: no command at all
};

class DialogKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DialogKeys, SendTheFrameworksCommandOrNothing) {
  const KeyCase& c = GetParam();
  // The dialog gets pointers to this template and to the log, so both are declared before it and
  // outlive it.
  const ui::DialogTemplate dialogTemplate = uitest::testTemplate(c.withDefaultButton);
  std::vector<std::string> log;
  RecordingDialog dialog(&dialogTemplate, &log, "", nullptr, c.handling);
  dialog.EnableItem(uitest::kDefaultButton, c.defaultButtonEnabled);
  // QLineEdit emits returnPressed when Enter gets through to it, which shows whether the dialog
  // caught the key first.
  bool editSawReturn = false;
  QObject::connect(ui::qtItem<QLineEdit>(dialog, uitest::kEdit), &QLineEdit::returnPressed, [&] { editSawReturn = true; });

  // The cast gives both branches the same pointer type, which the conditional operator needs.
  QWidget* target = c.target == 0 ? static_cast<QWidget*>(ui::qtWindow(dialog)) : ui::qtControl(dialog, c.target);
  // In a combo box with edit field the key goes to the field inside it.
  if (auto* combo = qobject_cast<QComboBox*>(target); combo != nullptr && combo->isEditable()) {
    target = combo->lineEdit();
  }
  QTest::keyClick(target, c.key);

  if (c.expectedCommand == nullptr) {
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty log.
    EXPECT_TRUE(log.empty()) << log.front();
  } else {
    // Must stop the test here, because front() on an empty log is undefined.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), c.expectedCommand);
  }
  EXPECT_FALSE(editSawReturn) << "the key never reaches the field";
}

using ui::KeyHandling;
constexpr auto kDialogKeys = KeyHandling::DialogKeys;
constexpr auto kSwallow = KeyHandling::SwallowEnterEscape;

// The first nine rows show the order of choice for Enter: a focused button is pressed (11),
// otherwise an enabled default button (30), otherwise OK is sent (1). Escape sends 2. The last
// five rows send the same keys to a swallowing dialog, where even a focused or default button
// stays silent.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialogKeys,
    ::testing::Values(
        KeyCase{"EscapeInAFieldCancels", kDialogKeys, false, true, uitest::kEdit, Qt::Key_Escape, "command 2"},
        KeyCase{"EnterInAFieldWithoutDefaultButtonSendsOk", kDialogKeys, false, true, uitest::kEdit, Qt::Key_Return,
                "command 1"},
        KeyCase{"EnterInAFieldPressesTheDefaultButton", kDialogKeys, true, true, uitest::kEdit, Qt::Key_Return,
                "command 30"},
        KeyCase{"KeypadEnterToo", kDialogKeys, true, true, uitest::kEdit, Qt::Key_Enter, "command 30"},
        KeyCase{"ADisabledDefaultButtonGivesOk", kDialogKeys, true, false, uitest::kEdit, Qt::Key_Return,
                "command 1"},
        KeyCase{"EnterOnAFocusedButtonPressesIt", kDialogKeys, true, true, uitest::kButton, Qt::Key_Return,
                "command 11"},
        KeyCase{"EnterInAComboBox", kDialogKeys, true, true, uitest::kDropDown, Qt::Key_Return, "command 30"},
        KeyCase{"EnterInAComboField", kDialogKeys, true, true, uitest::kComboEdit, Qt::Key_Return, "command 30"},
        KeyCase{"EscapeToTheDialogItself", kDialogKeys, false, true, 0, Qt::Key_Escape, "command 2"},
        KeyCase{"SwallowedEnterInAField", kSwallow, true, true, uitest::kEdit, Qt::Key_Return, nullptr},
        KeyCase{"SwallowedEscapeInAField", kSwallow, true, true, uitest::kEdit, Qt::Key_Escape, nullptr},
        KeyCase{"SwallowedEnterOnAButton", kSwallow, true, true, uitest::kButton, Qt::Key_Return, nullptr},
        KeyCase{"SwallowedEnterInAComboField", kSwallow, true, true, uitest::kComboEdit, Qt::Key_Return, nullptr},
        KeyCase{"SwallowedEscapeToTheDialog", kSwallow, true, true, 0, Qt::Key_Escape, nullptr}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(DialogKeysOtherKeys, StillReachTheFields) {
  // Both ways of handling may hold back only Enter and Escape. Letters go to the field and cause
  // no command.
  for (KeyHandling handling : {kDialogKeys, kSwallow}) {
    const ui::DialogTemplate dialogTemplate = uitest::testTemplate(true);
    std::vector<std::string> log;
    RecordingDialog dialog(&dialogTemplate, &log, "", nullptr, handling);
    QTest::keyClicks(ui::qtControl(dialog, uitest::kEdit), "ab");
    EXPECT_EQ(dialog.GetDlgItemText(uitest::kEdit), "ab");
    EXPECT_TRUE(log.empty());
  }
}

// The connection dialog's use: dialog keys, no default button, command 1
// ignored, so Enter in the address field does nothing and Escape ends it.
class IgnoresOk : public ui::CDialogBase {
 public:
  using CDialogBase::CDialogBase;

 protected:
  // With no default button, Enter becomes command 1, which ends up here. Doing nothing keeps the
  // dialog open, whereas the base class would end it with kIdOk.
  void OnOK() override {}
};

TEST(DialogKeysInUse, EnterInTheConnectionDialogDoesNothingAndEscapeEndsIt) {
  IgnoresOk dialog(resources::FindDialogTemplate(resources::IDD_VELTRANE_DIALOG));
  QTimer::singleShot(0, ui::qtWindow(dialog), [&] {
    QTest::keyClick(ui::qtControl(dialog, resources::IDC_EDIT_IP_ADDRESS), Qt::Key_Return);
    QTest::keyClick(ui::qtControl(dialog, resources::IDC_COMBO_COM_PORT), Qt::Key_Return);
    // Still visible after Enter in the address field and in the list, so neither has ended the
    // dialog.
    EXPECT_TRUE(ui::qtWindow(dialog)->isVisible());
    // This key ends the modal loop. Without its command DoModal would not return.
    QTest::keyClick(ui::qtControl(dialog, resources::IDC_EDIT_IP_ADDRESS), Qt::Key_Escape);
  });
  EXPECT_EQ(dialog.DoModal(), ui::kIdCancel);
}

TEST(DialogKeysInUse, TheInventoryWindowsPeriodFieldIgnoresBoth) {
  // This window runs without DoModal: it is created and shown, and QTest hands the keys straight
  // to the field, so no loop is needed.
  ui::CDialogBase window(resources::FindDialogTemplate(resources::IDD_MAIN_DIALOG), nullptr,
                         KeyHandling::SwallowEnterEscape);
  ASSERT_TRUE(window.Create());
  ui::qtWindow(window)->show();
  // A known text, so that the last check can tell whether either key changed the field.
  window.SetDlgItemText(resources::IDC_EDIT_PERIOD, "2");
  QTest::keyClick(ui::qtControl(window, resources::IDC_EDIT_PERIOD), Qt::Key_Return);
  QTest::keyClick(ui::qtControl(window, resources::IDC_EDIT_PERIOD), Qt::Key_Escape);
  EXPECT_TRUE(ui::qtWindow(window)->isVisible());
  EXPECT_EQ(window.GetDlgItemText(resources::IDC_EDIT_PERIOD), "2");
}

TEST(DialogKeysInUse, EnterInTheTagMemoryDialogPressesBack) {
  // The plain base class is used, without the override of IgnoresOk, so the OK command ends the
  // dialog.
  ui::CDialogBase dialog(resources::FindDialogTemplate(resources::IDD_EDIT_TAG_DIALOG));
  QTimer::singleShot(0, ui::qtWindow(dialog), [&] {
    QTest::keyClick(ui::qtControl(dialog, resources::IDC_EDIT_DATA), Qt::Key_Return);
  });
  EXPECT_EQ(dialog.DoModal(), ui::kIdOk);
}

}  // namespace
