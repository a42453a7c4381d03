// Message boxes are real modal boxes; the test answerer answers them from
// inside whatever modal loop shows them.
#include "ui/message_box.h"
#include "ui/dialog_window_qt.h"
#include "ui/message_box_answerer.h"

#include "recording_dialog.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace {

using ui::testing::AnsweredMessageBox;
using ui::testing::MessageBoxAnswerer;

// The first call leaves out buttons and icon, and its answer and the None recorded for it show
// what the defaults are; the second names both.
TEST(MessageBox, ShowsTextCaptionAndIconAndReturnsOk) {
  MessageBoxAnswerer answerer;
  EXPECT_EQ(ui::MessageBox(nullptr, "IPアドレスを記入してください", "RFID RW デモアプリ　－　接続設定"), ui::kIdOk);
  EXPECT_EQ(ui::MessageBox(nullptr, "項目を選択してください。", "ERROR!", ui::MessageBoxButtons::Ok,
                           ui::MessageBoxIcon::Error),
            ui::kIdOk);
  // An ASSERT, since the lines below index both entries.
  ASSERT_EQ(answerer.boxes().size(), 2u);
  EXPECT_EQ(answerer.boxes()[0].text, "IPアドレスを記入してください");
  EXPECT_EQ(answerer.boxes()[0].caption, "RFID RW デモアプリ　－　接続設定");
  EXPECT_EQ(answerer.boxes()[0].icon, ui::MessageBoxIcon::None);
  EXPECT_EQ(answerer.boxes()[1].text, "項目を選択してください。");
  EXPECT_EQ(answerer.boxes()[1].icon, ui::MessageBoxIcon::Error);
}

// Quotes and a tag-like "<b>" have to arrive as typed: a box that read its text as rich text would
// take the tag for markup.
TEST(MessageBox, TextIsShownAsItStands) {
  MessageBoxAnswerer answerer;
  ui::MessageBox(nullptr, "アンテナ設定 失敗(\"addROSpecエラー\") <b>", "RFIDデモアプリ");
  ASSERT_EQ(answerer.boxes().size(), 1u);
  EXPECT_EQ(answerer.boxes()[0].text, "アンテナ設定 失敗(\"addROSpecエラー\") <b>");
}

TEST(MessageBoxAnswerer, AnswersTheNextBoxFromATimerShotBeforeIt) {
  AnsweredMessageBox seen;
  // Queued before the box opens, because MessageBox does not return until it is answered. The shot
  // runs inside the box's own loop and fills seen before the call returns.
  QTimer::singleShot(0, [&] { seen = ui::testing::answerNextMessageBox(); });
  ui::MessageBox(nullptr, "Connect to RFID reader error", "ERROR");
  EXPECT_EQ(seen.text, "Connect to RFID reader error");
  EXPECT_EQ(seen.caption, "ERROR");
}

TEST(MessageBoxAnswerer, AnswersABoxThatAModalDialogsHandlerShows) {
  const ui::DialogTemplate dialogTemplate = uitest::testTemplate(false);
  std::vector<std::string> log;
  uitest::RecordingDialog dialog(&dialogTemplate, &log);
  MessageBoxAnswerer answerer;
  // DoModal blocks, so the box is shown from a shot that the dialog's loop runs. EndDialog comes
  // after MessageBox returns, so the run can end only once the box has been answered.
  QTimer::singleShot(0, ui::qtWindow(dialog), [&] {
    ui::MessageBox(&dialog, "インベントリ開始エラー", "RFIDデモアプリ");
    dialog.EndDialog(ui::kIdOk);
  });
  EXPECT_EQ(dialog.DoModal(), ui::kIdOk);
  ASSERT_TRUE(answerer.wait(1));
  EXPECT_EQ(answerer.boxes()[0].text, "インベントリ開始エラー");
}

TEST(MessageBoxAnswerer, WaitGivesUpAfterItsBoundWhenNoBoxComes) {
  MessageBoxAnswerer answerer;
  EXPECT_FALSE(answerer.wait(1, std::chrono::milliseconds(50)));
  // With no box to answer, the function returns an empty record after its 50 ms rather than
  // waiting on.
  EXPECT_TRUE(ui::testing::answerNextMessageBox(std::chrono::milliseconds(50)).text.empty());
}

}  // namespace
