// CDialogBase: handlers, timers by ID, posted messages, the modal loop,
// destruction order and the control helpers.
#include "recording_dialog.h"
#include "ui/dialog_window_qt.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <memory>
#include <thread>

namespace {

using uitest::RecordingDialog;

// Gives each test a fresh dialog and an empty log. The dialog gets pointers to both the template
// and the log, so it is declared last: it is built after them and destroyed before them.
class DialogBase : public ::testing::Test {
 protected:
  ui::DialogTemplate template_ = uitest::testTemplate(false);
  std::vector<std::string> log_;
  RecordingDialog dialog_{&template_, &log_};
};

TEST_F(DialogBase, TimersDeliverTheirOwnIdUntilKilled) {
  ASSERT_TRUE(dialog_.SetTimer(3, 5));
  ASSERT_TRUE(dialog_.SetTimer(4, 5));
  // The wait runs the event loop until the condition holds. The 10000 ms are only an upper limit
  // for slow machines, not a delay.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog_.saw("timer 3") && dialog_.saw("timer 4"); }, 10000));

  dialog_.KillTimer(3);
  // No events run between the kill and this count, so it is the final figure for timer 3.
  const long firedBeforeKill = dialog_.count("timer 3");
  // Timer 8 acts as the clock. Three ticks of 20 ms are about 60 ms of event handling, some twelve
  // periods of timer 3, so a timer that survived the kill would show up in the count.
  ASSERT_TRUE(dialog_.SetTimer(8, 20));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog_.count("timer 8") >= 3; }, 10000));
  EXPECT_EQ(dialog_.count("timer 3"), firedBeforeKill);
  EXPECT_GT(dialog_.count("timer 4"), 1) << "timers repeat";
}

TEST_F(DialogBase, SettingARunningTimerIdReplacesIt) {
  // Ten minutes is far beyond the wait below, so a tick in time can only come from the second call
  // with its 5 ms.
  ASSERT_TRUE(dialog_.SetTimer(1, 600000));
  ASSERT_TRUE(dialog_.SetTimer(1, 5));
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog_.saw("timer 1"); }, 10000));
}

TEST_F(DialogBase, TimersCannotBeSetWithANegativePeriodOrOnAGoneWindow) {
  EXPECT_FALSE(dialog_.SetTimer(1, -1));
  ASSERT_TRUE(dialog_.SetTimer(2, 5));
  dialog_.DestroyWindow();
  EXPECT_FALSE(dialog_.SetTimer(3, 5));
  // Only what is logged after the destruction may count in the check below.
  log_.clear();
  QTest::qWait(50);  // would be ten periods of timer 2
  EXPECT_FALSE(dialog_.saw("timer 2")) << "destroying the window kills its timers";
}

TEST_F(DialogBase, PostedMessagesArriveLaterInOrderOnTheUiThread) {
  dialog_.PostMessage(1234);
  dialog_.PostMessage(7);
  // No event loop has run since the two calls, so an entry here could only come from a direct call
  // of the handler.
  EXPECT_TRUE(log_.empty()) << "not delivered within the call";
  // The join blocks the UI thread, so posting from another thread must return without waiting for
  // the handler. It also fixes the order: 99 is queued after 1234 and 7.
  std::thread([&] { dialog_.PostMessage(99); }).join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return log_.size() == 3; }, 10000));
  EXPECT_EQ(log_, (std::vector<std::string>{"message 1234", "message 7", "message 99"}));
  EXPECT_EQ(dialog_.postedOnThread, QThread::currentThreadId());
}

TEST_F(DialogBase, MessagesToAGoneWindowAreDropped) {
  dialog_.PostMessage(1234);
  dialog_.DestroyWindow();
  // The message was still queued when the window went. This call would deliver it if it had been
  // kept.
  QCoreApplication::processEvents();
  EXPECT_FALSE(dialog_.saw("message 1234"));
}

TEST_F(DialogBase, DoModalInitialisesRunsUntilEndDialogThenDestroysOnce) {
  // A zero timer fires once an event loop runs, which here is the one inside DoModal. The other
  // modal tests use the same way to act on a running dialog.
  QTimer::singleShot(0, ui::qtWindow(dialog_), [&] {
    EXPECT_TRUE(ui::qtWindow(dialog_)->isVisible());
    dialog_.EndDialog(42);
  });
  EXPECT_EQ(dialog_.DoModal(), 42);
  EXPECT_EQ(log_, (std::vector<std::string>{"init", "destroy"}));
  EXPECT_FALSE(ui::qtWindow(dialog_)->isVisible());
  // The modal run has already destroyed the window, so a second call must not reach the destroy
  // handler again.
  dialog_.DestroyWindow();
  EXPECT_EQ(dialog_.count("destroy"), 1);
  EXPECT_EQ(dialog_.DoModal(), -1) << "the window is gone";
}

TEST_F(DialogBase, AHiddenModalDialogKeepsRunningUntilAPostedCloseEndsIt) {
  QTimer::singleShot(0, ui::qtWindow(dialog_), [&] {
    // Hiding a QDialog ends its plain exec(). DoModal must go on, or the message posted next would
    // not be handled and the result would not be kIdCancel.
    ui::qtWindow(dialog_)->hide();
    dialog_.PostMessage(ui::kCloseMessage);
  });
  EXPECT_EQ(dialog_.DoModal(), ui::kIdCancel);
  // The whole path of a posted close: the message arrives, the close handler runs, it sends the
  // cancel command, and the window is destroyed after that.
  EXPECT_EQ(log_, (std::vector<std::string>{"init", "message 16", "close", "command 2", "destroy"}) );
}

TEST_F(DialogBase, TheCloseBoxAsksOnCloseWhichCancelsByDefault) {
  QTimer::singleShot(0, ui::qtWindow(dialog_), [&] { ui::qtWindow(dialog_)->close(); });
  EXPECT_EQ(dialog_.DoModal(), ui::kIdCancel);
  EXPECT_TRUE(dialog_.saw("close"));
}

TEST_F(DialogBase, EndDialogDuringInitialisationEndsWithoutShowing) {
  // The handler runs before the modal loop has started, so the result 5 must be kept until DoModal
  // returns it.
  dialog_.onInit = [&] { dialog_.EndDialog(5); };
  EXPECT_EQ(dialog_.DoModal(), 5);
  EXPECT_EQ(log_, (std::vector<std::string>{"init", "destroy"}));
}

TEST_F(DialogBase, OwnedWindowsAreDestroyedBeforeTheirOwner) {
  // Both dialogs write to one log, and the prefix tells them apart, so the order of events across
  // the two windows can be compared.
  auto owned = std::make_unique<RecordingDialog>(&template_, &log_, "owned ", &dialog_);
  QTimer::singleShot(0, ui::qtWindow(dialog_), [&] {
    ui::qtWindow(dialog_)->hide();  // the owner hides and serves the window it owns
    ASSERT_TRUE(owned->Create());
    ui::qtWindow(*owned)->show();
    EXPECT_TRUE(ui::qtWindow(*owned)->isVisible());
    // Any number but the close message will do: 17 must reach the owned window's handler without
    // closing it. It is posted first and so comes before the owner's 16 in the log.
    owned->PostMessage(ui::kCloseMessage + 1);
    dialog_.PostMessage(ui::kCloseMessage);
  });
  dialog_.DoModal();
  EXPECT_EQ(log_, (std::vector<std::string>{"init", "owned init", "owned message 17", "message 16", "close",
                                            "command 2", "owned destroy", "destroy"}));
  // Only the window is gone. The dialog object still belongs to the unique_ptr and can be asked
  // for its state.
  EXPECT_TRUE(owned->IsWindowDestroyed());
}

TEST(DialogBaseWithoutTemplate, NeitherRunsNorCreates) {
  ui::CDialogBase dialog(nullptr);
  EXPECT_EQ(dialog.DoModal(), -1);
  EXPECT_FALSE(dialog.Create());
}

TEST_F(DialogBase, ButtonClicksAndComboChangesReachTheHandlers) {
  // The dialog was neither run nor created here: its controls exist and report to the handlers
  // from construction on.
  QTest::mouseClick(ui::qtControl(dialog_, uitest::kButton), Qt::LeftButton);
  EXPECT_TRUE(dialog_.saw("command 11"));
  QTest::mouseClick(ui::qtControl(dialog_, uitest::kRadioB), Qt::LeftButton);
  EXPECT_TRUE(dialog_.saw("command 21"));
  EXPECT_TRUE(dialog_.IsDlgButtonChecked(uitest::kRadioB));

  dialog_.SelectComboPosition(uitest::kDropDown, 0);
  EXPECT_FALSE(dialog_.saw("changed 13 selection")) << "the program's selection is no operator change";
  // Down moves the selection from position 0 to 1, whose text is "b".
  QTest::keyClick(ui::qtControl(dialog_, uitest::kDropDown), Qt::Key_Down);
  EXPECT_TRUE(dialog_.saw("changed 13 selection"));
  EXPECT_EQ(dialog_.ComboCurrentPosition(uitest::kDropDown), 1);
  EXPECT_EQ(dialog_.GetDlgItemText(uitest::kDropDown), "b");
}

TEST_F(DialogBase, TypingInAComboEditFieldClearsItsSelectionAndKeepsTheText) {
  ASSERT_TRUE(dialog_.SelectComboPosition(uitest::kComboEdit, 1));
  EXPECT_EQ(dialog_.GetDlgItemText(uitest::kComboEdit), "11");
  QLineEdit* field = ui::qtItem<QComboBox>(dialog_, uitest::kComboEdit)->lineEdit();
  // With the old text selected, typing replaces it. Otherwise the digits would be added to "11".
  field->selectAll();
  QTest::keyClicks(field, "25");
  EXPECT_TRUE(dialog_.saw("changed 12 edit"));
  EXPECT_EQ(dialog_.ComboCurrentPosition(uitest::kComboEdit), -1);
  EXPECT_EQ(dialog_.GetDlgItemText(uitest::kComboEdit), "25");
}

TEST_F(DialogBase, ComboSelectionHelpers) {
  EXPECT_EQ(dialog_.ComboCurrentPosition(uitest::kComboEdit), -1) << "nothing selected at first";
  EXPECT_TRUE(dialog_.SelectComboPosition(uitest::kComboEdit, 2));
  EXPECT_EQ(dialog_.ComboItemText(uitest::kComboEdit, 2), "12");
  // Position 3 is one past the end. The call fails, yet it also drops the earlier selection of
  // position 2.
  EXPECT_FALSE(dialog_.SelectComboPosition(uitest::kComboEdit, 3));
  EXPECT_EQ(dialog_.ComboCurrentPosition(uitest::kComboEdit), -1);
  EXPECT_EQ(dialog_.GetDlgItemText(uitest::kComboEdit), "") << "a cleared selection clears the field";

  dialog_.SetComboItems(uitest::kComboEdit, {"10", "11", "12", "13", "14"});
  EXPECT_EQ(dialog_.ComboCount(uitest::kComboEdit), 5);
  EXPECT_EQ(dialog_.ComboCurrentPosition(uitest::kComboEdit), -1);
  // The edit field takes text that is not in the list.
  dialog_.SetDlgItemText(uitest::kComboEdit, "19");
  EXPECT_EQ(dialog_.GetDlgItemText(uitest::kComboEdit), "19");
}

TEST_F(DialogBase, EditLimitsApplyToTypingNotToTheProgramsText) {
  QWidget* limited = ui::qtControl(dialog_, uitest::kLimitedDigits);
  // The "a" is no digit and is dropped, 1, 2 and 3 fill the limit of three, and the 4 no longer
  // fits.
  QTest::keyClicks(limited, "12a34");
  EXPECT_EQ(dialog_.GetDlgItemText(uitest::kLimitedDigits), "123");

  dialog_.SetDlgItemText(uitest::kLimitedDigits, "FF");
  EXPECT_EQ(dialog_.GetDlgItemText(uitest::kLimitedDigits), "FF") << "shown whole";
  // Puts the cursor behind the text without selecting it, so that the two Backspaces remove one
  // letter each.
  ui::qtItem<QLineEdit>(dialog_, uitest::kLimitedDigits)->end(false);
  QTest::keyClick(limited, Qt::Key_Backspace);
  QTest::keyClick(limited, Qt::Key_Backspace);
  QTest::keyClicks(limited, "7");
  EXPECT_EQ(dialog_.GetDlgItemText(uitest::kLimitedDigits), "7");

  dialog_.SetDlgItemText(uitest::kDigits, "ab");
  ui::qtItem<QLineEdit>(dialog_, uitest::kDigits)->end(false);
  QTest::keyClicks(ui::qtControl(dialog_, uitest::kDigits), "1x2");
  EXPECT_EQ(dialog_.GetDlgItemText(uitest::kDigits), "ab12") << "only typed characters must be digits";

  dialog_.LimitText(uitest::kEdit, 2);
  // These characters have no key code of their own, so each goes out as an unknown key carrying
  // its text. The third is refused at the limit of 2, although each takes three bytes in UTF-8.
  for (QChar character : QString("名称です")) {
    QTest::sendKeyEvent(QTest::Press, ui::qtControl(dialog_, uitest::kEdit), Qt::Key_unknown, QString(character),
                        Qt::NoModifier);
  }
  EXPECT_EQ(dialog_.GetDlgItemText(uitest::kEdit), "名称") << "limits count characters";
}

TEST_F(DialogBase, CheckHelpersAndLookUp) {
  dialog_.CheckDlgButton(uitest::kRadioA, true);
  dialog_.CheckDlgButton(uitest::kRadioB, true);
  EXPECT_FALSE(dialog_.IsDlgButtonChecked(uitest::kRadioA));
  // Qt does not let setChecked(false) clear the checked button of an exclusive group, so the
  // helper needs more than that call.
  dialog_.CheckDlgButton(uitest::kRadioB, false);
  EXPECT_FALSE(dialog_.IsDlgButtonChecked(uitest::kRadioB)) << "a radio button can be cleared";

  EXPECT_EQ(ui::qtControl(dialog_, 4711), nullptr);
  // The ID exists but belongs to a line edit. A wrong type gives null just as an unknown ID does,
  // so callers must know the control's kind.
  EXPECT_EQ(ui::qtItem<QComboBox>(dialog_, uitest::kEdit), nullptr);
  dialog_.EnableItem(uitest::kButton, false);
  EXPECT_FALSE(ui::qtControl(dialog_, uitest::kButton)->isEnabled());
  dialog_.SetDlgItemText(uitest::kButton, "インベントリ停止");
  EXPECT_EQ(dialog_.GetDlgItemText(uitest::kButton), "インベントリ停止");
}

}  // namespace
