// Test support: answers message boxes the way an operator would. While an
// answerer lives it watches, on a short timer that also runs inside nested
// modal loops, for a QMessageBox that is the active modal widget; it records
// the box's text, caption and icon and presses its OK button. Create it
// before the code under test opens the box; wait() processes events until
// enough boxes have been answered or a bound has passed.
//
//   ui::testing::MessageBoxAnswerer answerer;
//   dialog.clickConnect();                   // shows a box; it is answered
//   ASSERT_TRUE(answerer.wait(1));
//   EXPECT_EQ(answerer.boxes()[0].text, "...");
#pragma once

#include "ui/message_box.h"

#include <QObject>

#include <chrono>
#include <string>
#include <vector>

namespace ui::testing {

struct AnsweredMessageBox {
  std::string text;  // UTF-8
  std::string caption;
  MessageBoxIcon icon = MessageBoxIcon::None;
};

class MessageBoxAnswerer : public QObject {
 public:
  MessageBoxAnswerer();
  ~MessageBoxAnswerer() override;

  // Processes events until `count` boxes have been answered in all, or the
  // time is up. Returns whether they have.
  bool wait(size_t count = 1, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  const std::vector<AnsweredMessageBox>& boxes() const { return boxes_; }

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  int timer_;
  std::vector<AnsweredMessageBox> boxes_;
};

// Waits (up to the bound) for the next message box, answers it and returns
// what it showed; an empty caption and text when none came.
AnsweredMessageBox answerNextMessageBox(std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace ui::testing
