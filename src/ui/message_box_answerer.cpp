// Test support: the message box answerer.
#include "ui/message_box_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QThread>
#include <QTimerEvent>

namespace ui::testing {

namespace {

// A timer polls for the active modal message box, records what it shows and clicks OK. The timer
// also fires inside the box's own exec() loop, which is how a call blocked there gets to return.
constexpr int kPollMilliseconds = 20;

}  // namespace

MessageBoxAnswerer::MessageBoxAnswerer() : timer_(startTimer(kPollMilliseconds)) {}

MessageBoxAnswerer::~MessageBoxAnswerer() = default;

void MessageBoxAnswerer::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_) return;
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr || !box->isVisible()) return;
  QAbstractButton* ok = box->button(QMessageBox::Ok);
  if (ok == nullptr) return;
  // Recorded before the click, so that code the click sets off already finds this box in boxes().
  boxes_.push_back({box->text().toStdString(), box->windowTitle().toStdString(),
                    box->icon() == QMessageBox::Critical ? MessageBoxIcon::Error : MessageBoxIcon::None});
  ok->click();
}

bool MessageBoxAnswerer::wait(size_t count, std::chrono::milliseconds timeout) {
  const QDeadlineTimer deadline(timeout);
  while (boxes_.size() < count && !deadline.hasExpired()) {
    // The timer fires only while events are processed; the sleep below keeps an idle wait from
    // spinning.
    QApplication::processEvents(QEventLoop::AllEvents, kPollMilliseconds);
    QThread::msleep(1);
  }
  return boxes_.size() >= count;
}

AnsweredMessageBox answerNextMessageBox(std::chrono::milliseconds timeout) {
  MessageBoxAnswerer answerer;
  // front() needs at least one box, hence the empty result on a timeout.
  if (!answerer.wait(1, timeout)) return {};
  return answerer.boxes().front();
}

}  // namespace ui::testing
