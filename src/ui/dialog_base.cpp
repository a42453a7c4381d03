// CDialogBase: template building, control helpers, handlers, timers,
// posted messages and the modal loop.
#include "ui/dialog_base.h"

#include "ui/control_builder.h"
#include "ui/edit_input_limit.h"
#include "ui/font_mapping.h"
#include "ui/qt_text.h"
#include "ui/translate.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimerEvent>

#include <vector>

namespace ui {

namespace {

class PostedMessageEvent : public QEvent {
 public:
  explicit PostedMessageEvent(int message) : QEvent(eventType()), message_(message) {}
  int message() const { return message_; }

  static QEvent::Type eventType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
  }

 private:
  int message_;
};

Qt::WindowFlags windowFlagsFor(unsigned styles) {
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (styles & kSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (styles & kMinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
  return flags;
}

}  // namespace

CDialogBase::CDialogBase(const DialogTemplate* dialogTemplate, CDialogBase* parent, KeyHandling keys)
    : QDialog(parent),
      template_(dialogTemplate),
      units_(DialogBaseUnits{}),
      keys_(new DialogKeyFilter(this, keys, [this](int id) { OnCommand(id); })) {
  if (template_ != nullptr) {
    setFont(mappedFont(QString::fromStdString(template_->font.face), template_->font.pointSize));
    units_ = DialogUnits(dialogBaseUnits(font()));
    setWindowFlags(windowFlagsFor(template_->styles));
    setWindowTitle(translatedText(*template_, template_->caption));
    const QSize clientSize = units_.toPixels(template_->width, template_->height);
    if (template_->styles & kFixedSize) {
      setFixedSize(clientSize);
    } else {
      resize(clientSize);
    }
    for (const BuiltControl& built : buildControls(*template_, units_, this)) {
      if (built.source->id == kStaticId) continue;
      controls_.emplace(built.source->id, built.widget);
      connectControl(built.source->id, built.widget);
    }
  }
  keys_->watch(this);
}

CDialogBase::~CDialogBase() = default;

void CDialogBase::connectControl(int id, QWidget* widget) {
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    return;
  }
  auto* combo = qobject_cast<QComboBox*>(widget);
  if (combo == nullptr) return;
  connect(combo, &QComboBox::activated, this, [this, id] { OnControlChanged(id, ControlChange::SelectionChanged); });
  if (QLineEdit* field = combo->lineEdit()) {
    connect(field, &QLineEdit::textEdited, this, [this, id, combo, field](const QString& text) {
      // Typing leaves no entry selected; the typed text stays.
      const int cursor = field->cursorPosition();
      combo->setCurrentIndex(-1);
      combo->setEditText(text);
      field->setCursorPosition(cursor);
      OnControlChanged(id, ControlChange::EditChanged);
    });
  }
}

void CDialogBase::initialiseOnce() {
  if (initialised_) return;
  initialised_ = true;
  OnInitDialog();
}

int CDialogBase::DoModal() {
  if (template_ == nullptr || destroyed_) return -1;
  ended_ = false;
  initialiseOnce();
  if (!ended_) {
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    modalLoop_ = &loop;
    loop.exec(QEventLoop::DialogExec);
    modalLoop_ = nullptr;
  }
  DestroyWindow();
  // A loop left without EndDialog means the application is quitting.
  return ended_ ? result_ : -1;
}

bool CDialogBase::Create() {
  if (template_ == nullptr || destroyed_) return false;
  initialiseOnce();
  return true;
}

void CDialogBase::EndDialog(int result) {
  result_ = result;
  ended_ = true;
  if (modalLoop_ != nullptr) modalLoop_->exit();
  QWidget::hide();
}

void CDialogBase::DestroyWindow() {
  if (destroyed_) return;
  destroyed_ = true;
  QWidget::hide();
  // An owned window's OnDestroy may delete another owned window.
  std::vector<QPointer<QObject>> children(QObject::children().begin(), QObject::children().end());
  for (const QPointer<QObject>& child : children) {
    if (auto* owned = dynamic_cast<CDialogBase*>(child.data())) owned->DestroyWindow();
  }
  OnDestroy();
  for (const auto& [id, qtTimer] : qtTimerOfId_) QObject::killTimer(qtTimer);
  qtTimerOfId_.clear();
}

QWidget* CDialogBase::GetDlgItem(int id) const {
  const auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

void CDialogBase::SetDlgItemText(int id, std::string_view utf8) {
  const QString text = qtText(utf8);
  QWidget* widget = GetDlgItem(id);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(text);
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    if (combo->isEditable()) combo->setEditText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(text);
  }
}

std::string CDialogBase::GetDlgItemText(int id) const {
  const QWidget* widget = GetDlgItem(id);
  if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text().toStdString();
  if (auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText().toStdString();
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text().toStdString();
  if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text().toStdString();
  if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title().toStdString();
  return {};
}

void CDialogBase::SetWindowText(std::string_view text) {
  setWindowTitle(qtText(text));
}

std::string CDialogBase::GetWindowText() const { return windowTitle().toStdString(); }

std::string CDialogBase::tr(const char* sourceText) const {
  if (template_ == nullptr || template_->translationContext == nullptr) return sourceText;
  return translate(template_->translationContext, sourceText);
}

void CDialogBase::EnableItem(int id, bool enabled) {
  if (QWidget* widget = GetDlgItem(id)) widget->setEnabled(enabled);
}

void CDialogBase::RedrawItemNow(int id) {
  if (QWidget* widget = GetDlgItem(id)) widget->repaint();
}

void CDialogBase::LimitText(int id, int maxLength) {
  auto* edit = item<QLineEdit>(id);
  if (edit == nullptr) return;
  if (auto* limit = dynamic_cast<EditInputLimit*>(const_cast<QValidator*>(edit->validator()))) {
    limit->setMaxLength(maxLength);
  }
}

void CDialogBase::CheckDlgButton(int id, bool checked) {
  auto* button = item<QAbstractButton>(id);
  if (button == nullptr) return;
  QButtonGroup* group = button->group();
  if (!checked && group != nullptr && group->exclusive()) {
    // An exclusive group refuses to uncheck its checked button.
    group->setExclusive(false);
    button->setChecked(false);
    group->setExclusive(true);
    return;
  }
  button->setChecked(checked);
}

bool CDialogBase::IsDlgButtonChecked(int id) const {
  const auto* button = item<QAbstractButton>(id);
  return button != nullptr && button->isChecked();
}

void CDialogBase::SetComboItems(int id, const std::vector<std::string>& items) {
  auto* combo = item<QComboBox>(id);
  if (combo == nullptr) return;
  combo->clear();
  for (const std::string& item : items) combo->addItem(QString::fromStdString(item));
  combo->setCurrentIndex(-1);
}

bool CDialogBase::SelectComboPosition(int id, int position) {
  auto* combo = item<QComboBox>(id);
  if (combo == nullptr) return false;
  const bool inList = position >= 0 && position < combo->count();
  combo->setCurrentIndex(inList ? position : -1);
  return inList;
}

int CDialogBase::ComboCurrentPosition(int id) const {
  const auto* combo = item<QComboBox>(id);
  return combo == nullptr ? -1 : combo->currentIndex();
}

int CDialogBase::ComboCount(int id) const {
  const auto* combo = item<QComboBox>(id);
  return combo == nullptr ? 0 : combo->count();
}

std::string CDialogBase::ComboItemText(int id, int position) const {
  const auto* combo = item<QComboBox>(id);
  return combo == nullptr ? std::string() : combo->itemText(position).toStdString();
}

bool CDialogBase::SetTimer(int id, int milliseconds) {
  if (destroyed_ || milliseconds < 0) return false;
  KillTimer(id);
  const int qtTimer = startTimer(milliseconds);
  if (qtTimer == 0) return false;
  qtTimerOfId_[id] = qtTimer;
  return true;
}

void CDialogBase::KillTimer(int id) {
  const auto found = qtTimerOfId_.find(id);
  if (found == qtTimerOfId_.end()) return;
  QObject::killTimer(found->second);
  qtTimerOfId_.erase(found);
}

void CDialogBase::timerEvent(QTimerEvent* event) {
  for (const auto& [id, qtTimer] : qtTimerOfId_) {
    if (qtTimer == event->timerId()) {
      OnTimer(id);
      return;
    }
  }
  QDialog::timerEvent(event);
}

void CDialogBase::PostMessage(int message) {
  QCoreApplication::postEvent(this, new PostedMessageEvent(message));
}

bool CDialogBase::event(QEvent* event) {
  if (event->type() == PostedMessageEvent::eventType()) {
    if (!destroyed_) OnPostedMessage(static_cast<PostedMessageEvent*>(event)->message());
    return true;
  }
  return QDialog::event(event);
}

void CDialogBase::OnCommand(int id) {
  if (id == kIdOk) {
    OnOK();
  } else if (id == kIdCancel) {
    OnCancel();
  }
}

void CDialogBase::OnPostedMessage(int message) {
  if (message == kCloseMessage) OnClose();
}

void CDialogBase::done(int result) { EndDialog(result); }

void CDialogBase::closeEvent(QCloseEvent* event) {
  // The handler decides; the window goes only through EndDialog or
  // DestroyWindow.
  event->ignore();
  if (!destroyed_) OnClose();
}

}  // namespace ui
