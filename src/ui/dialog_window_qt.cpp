// ui::DialogWindow under Qt: the template's widgets on a QDialog, controls by
// ID, timers, posted messages as events, a modal loop of its own, the
// context menus and the accelerators.
#include "ui/dialog_window_qt.h"

#include "ui/control_builder.h"
#include "ui/dialog_keys.h"
#include "ui/edit_input_limit.h"
#include "ui/font_mapping.h"
#include "ui/qt_text.h"
#include "ui/report_list_qt.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QKeyEvent>
#include <QTimerEvent>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui {

namespace {

// Builds a dialog from its template as a QDialog and turns what happens to the widgets into calls
// of DialogEvents. QtDialogWindow keeps the controls by ID, the timers, the menu items and the
// accelerators. Its QtDialog hands over close requests, timer ticks, posted messages, context
// menus and keys that no control took, while button and combo signals go to the handler directly.
// Destroying hides the dialog and stops its timers; the widgets live on until the QtDialogWindow
// is deleted. The icon source is shared by all windows, and setIcon does nothing until one is set.
std::function<QIcon(int)>& iconSource() {
  static std::function<QIcon(int)> source;
  return source;
}

// Carries one int through Qt's event queue. The type number is registered on first use and kept in
// a static, so the constructor and QtDialog::event compare the same number and the static_cast
// there meets no other event class.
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

// CustomizeWindowHint drops the title bar buttons Qt would add by default, so a dialog without
// kSystemMenu gets no close button and one without kMinimizeBox no minimize button.
Qt::WindowFlags windowFlagsFor(unsigned styles) {
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (styles & kSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (styles & kMinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
  return flags;
}

// Serves both the key match and the shortcut shown in popup menus, so the two agree. A value
// outside the switch gives an empty sequence.
QKeySequence keySequenceOf(Accelerator key) {
  switch (key) {
    case Accelerator::Save: return QKeySequence::Save;
    case Accelerator::Help: return QKeySequence(Qt::Key_F1);
  }
  return {};
}

class QtDialog;

// The handler in events_ and the dialog in owner_ are borrowed and must outlive the window's use
// of them; dialog_ is owned and deleted in the destructor. Methods that take a control ID do
// nothing, or return a neutral value such as an empty string, when the template has no such
// control.
class QtDialogWindow : public DialogWindow {
 public:
  QtDialogWindow(const DialogTemplate& dialogTemplate, QWidget* owner, KeyHandling keys, DialogEvents& events,
                 CDialogBase* dialog);
  ~QtDialogWindow() override;

  void show() override;
  void hide() override;
  bool isVisible() const override;
  void bringToFront() override;
  void runModalLoop() override;
  void exitModalLoop() override;
  void destroy() override;
  void setTitle(std::string_view text) override;
  std::string title() const override;
  void setIcon(int iconId) override;

  void setText(int id, std::string_view text) override;
  std::string text(int id) const override;
  void enable(int id, bool enabled) override;
  void redrawNow(int id) override;
  void limitText(int id, int maxLength) override;
  void setChecked(int id, bool checked) override;
  bool isChecked(int id) const override;
  void setComboItems(int id, const std::vector<std::string>& items) override;
  bool selectComboPosition(int id, int position) override;
  int comboCurrentPosition(int id) const override;
  int comboCount(int id) const override;
  std::string comboItemText(int id, int position) const override;
  void setControlFont(int id, const ControlFont& font) override;
  CReportList* reportList(int id) override;

  bool startTimer(int id, int milliseconds) override;
  void killTimer(int id) override;
  void postMessage(int message) override;

  void addSystemMenuItem(int commandId, std::string_view text) override;
  void addAccelerator(Accelerator key, int commandId) override;
  int trackPopupMenu(const std::vector<MenuItem>& items) override;

  QWidget* control(int id) const;
  template <typename Widget>
  Widget* item(int id) const {
    // Null both for an unknown ID and for a widget of another class, so callers need a single
    // check.
    return dynamic_cast<Widget*>(control(id));
  }
  QDialog* dialog() const;
  CDialogBase* owner() const { return owner_; }

  // From the QDialog's events.
  void timerFired(int qtTimer);
  void messagePosted(int message);
  void closeAsked() { events_.onClose(); }
  void contextMenuAsked();
  // True when the key is one of the window's accelerators, whose command
  // has then been sent.
  bool acceleratorPressed(const QKeyEvent& key);

 private:
  void connectControl(int id, QWidget* widget);
  // Runs the window's own menu, after the items already in `menu`.
  void runSystemMenu(QMenu& menu, const QPoint& place);
  void offerSystemMenuOnEveryControl();

  DialogEvents& events_;
  CDialogBase* owner_;
  // Created before the maps below exist, which works because QtDialog's constructor does no more
  // than keep the reference to this window.
  QtDialog* const dialog_;
  std::map<int, QWidget*> controls_;
  std::map<int, int> qtTimerOfId_;  // our timer ID -> Qt's timer ID
  std::vector<std::pair<int, QString>> systemMenuItems_;
  std::vector<std::pair<QKeySequence, int>> accelerators_;
  // Points at the loop on runModalLoop's stack; null whenever that loop is not running.
  QEventLoop* modalLoop_ = nullptr;
  // Set by destroy and not cleared again: from then on no timer starts, and posted messages still
  // in the queue are dropped.
  bool destroyed_ = false;
};

// The QDialog: its ways of ending and its events go to the window.
class QtDialog : public QDialog {
 public:
  QtDialog(QWidget* owner, QtDialogWindow& window) : QDialog(owner), window_(window) {}
  QtDialogWindow& window() const { return window_; }

 protected:
  // The handler decides; the window goes only through EndDialog or
  // DestroyWindow.
  void done(int) override {}
  void closeEvent(QCloseEvent* event) override {
    // An accepted close would hide the window; refused, it stays as it is until the handler acts.
    event->ignore();
    window_.closeAsked();
  }
  void timerEvent(QTimerEvent* event) override { window_.timerFired(event->timerId()); }
  void contextMenuEvent(QContextMenuEvent*) override { window_.contextMenuAsked(); }
  // Keys that no control took come here, wherever the focus was.
  void keyPressEvent(QKeyEvent* event) override {
    if (!window_.acceleratorPressed(*event)) QDialog::keyPressEvent(event);
  }
  bool event(QEvent* event) override {
    if (event->type() == PostedMessageEvent::eventType()) {
      window_.messagePosted(static_cast<PostedMessageEvent*>(event)->message());
      return true;
    }
    return QDialog::event(event);
  }

 private:
  QtDialogWindow& window_;
};

QtDialogWindow::QtDialogWindow(const DialogTemplate& dialogTemplate, QWidget* owner, KeyHandling keys,
                               DialogEvents& events, CDialogBase* dialog)
    : events_(events), owner_(dialog), dialog_(new QtDialog(owner, *this)) {
  QDialog& window = *dialog_;
  // Made before the controls, but told to watch at the end of the constructor, when the whole
  // widget tree stands.
  auto* keyFilter = new DialogKeyFilter(&window, keys, [this](int id) { events_.onCommand(id); });
  // The font comes first: the dialog units are measured from it, and both the client size and the
  // controls are laid out in those units.
  window.setFont(mappedFont(QString::fromStdString(dialogTemplate.font.face), dialogTemplate.font.pointSize));
  const DialogUnits units(dialogBaseUnits(window.font()));
  window.setWindowFlags(windowFlagsFor(dialogTemplate.styles));
  window.setWindowTitle(translatedText(dialogTemplate, dialogTemplate.caption));
  const QSize clientSize = units.toPixels(dialogTemplate.width, dialogTemplate.height);
  if (dialogTemplate.styles & kFixedSize) {
    window.setFixedSize(clientSize);
  } else {
    window.resize(clientSize);
  }
  for (const BuiltControl& built : buildControls(dialogTemplate, units, &window)) {
    // Controls with kStaticId are built and shown, but get no place in the map and no signals, so
    // no method reaches them by ID.
    if (built.source->id == kStaticId) continue;
    // If an ID comes twice, emplace keeps the first widget; the later one is still connected and
    // sends the same command.
    controls_.emplace(built.source->id, built.widget);
    connectControl(built.source->id, built.widget);
  }
  keyFilter->watch(&window);
}

QDialog* QtDialogWindow::dialog() const { return dialog_; }

// The windows this one owns are gone by now (CDialogBase destroys them
// first), so Qt deletes no child twice.
QtDialogWindow::~QtDialogWindow() { delete dialog_; }

void QtDialogWindow::connectControl(int id, QWidget* widget) {
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    // setChecked does not emit clicked, so setting a button from code sends no command. With
    // dialog_ as the context, the connection ends when the dialog is deleted.
    QObject::connect(button, &QAbstractButton::clicked, dialog_, [this, id] { events_.onCommand(id); });
    return;
  }
  auto* combo = qobject_cast<QComboBox*>(widget);
  if (combo == nullptr) return;
  // activated comes from the operator's choice and not from setCurrentIndex, so setComboItems and
  // selectComboPosition cause no onControlChanged.
  QObject::connect(combo, &QComboBox::activated, dialog_,
                   [this, id] { events_.onControlChanged(id, ControlChange::SelectionChanged); });
  // Null for a combo box without an edit field. textEdited, unlike textChanged, is not emitted for
  // text set by code, so the setEditText below does not start this handler again.
  if (QLineEdit* field = combo->lineEdit()) {
    QObject::connect(field, &QLineEdit::textEdited, dialog_, [this, id, combo, field](const QString& text) {
      // Typing leaves no entry selected; the typed text stays.
      const int cursor = field->cursorPosition();
      // Clearing the index also clears the field, and putting the text back moves the caret to its
      // end. Typing x after the b of "abcd" gives "abxcd" with the caret at 3; setEditText leaves
      // it at 5, and the saved position brings it back to 3.
      combo->setCurrentIndex(-1);
      combo->setEditText(text);
      field->setCursorPosition(cursor);
      events_.onControlChanged(id, ControlChange::EditChanged);
    });
  }
}

void QtDialogWindow::show() { dialog_->show(); }

void QtDialogWindow::hide() { dialog_->QWidget::hide(); }

bool QtDialogWindow::isVisible() const { return dialog_->isVisible(); }

void QtDialogWindow::bringToFront() {
  dialog_->raise();
  dialog_->activateWindow();
}

// Used in place of QDialog::exec, which would return as soon as the dialog is hidden. Here hiding
// leaves the loop running, and exitModalLoop ends it.
void QtDialogWindow::runModalLoop() {
  // Set before show, because Qt does not apply a change of modality to a window already on screen.
  dialog_->setWindowModality(Qt::ApplicationModal);
  dialog_->show();
  QEventLoop loop;
  modalLoop_ = &loop;
  loop.exec(QEventLoop::DialogExec);
  // The loop is a local that goes with this call, so the pointer must not outlast it.
  modalLoop_ = nullptr;
}

// Does nothing outside a modal run. Inside one, runModalLoop returns after the handler that called
// this has come back to the loop.
void QtDialogWindow::exitModalLoop() {
  if (modalLoop_ != nullptr) modalLoop_->exit();
}

// Leaves the QDialog alive, so a handler running on one of its widgets can call this and still
// return into them. The timers are stopped here because a hidden widget would go on receiving
// their ticks.
void QtDialogWindow::destroy() {
  destroyed_ = true;
  dialog_->QWidget::hide();
  for (const auto& [id, qtTimer] : qtTimerOfId_) dialog_->killTimer(qtTimer);
  qtTimerOfId_.clear();
}

void QtDialogWindow::setTitle(std::string_view text) { dialog_->setWindowTitle(qtText(text)); }

std::string QtDialogWindow::title() const { return dialog_->windowTitle().toStdString(); }

void QtDialogWindow::setIcon(int iconId) {
  // The window manager picks the large or small size it needs.
  if (iconSource()) dialog_->setWindowIcon(iconSource()(iconId));
}

// The lookup behind the per-control methods; an unknown ID gives null, which the casts in the
// callers pass on as null.
QWidget* QtDialogWindow::control(int id) const {
  const auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

// The first matching class decides. A combo box without an edit field is left alone, since its
// text follows the selected entry, and a widget of none of these classes ignores the call.
void QtDialogWindow::setText(int id, std::string_view utf8) {
  const QString text = qtText(utf8);
  QWidget* widget = control(id);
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

std::string QtDialogWindow::text(int id) const {
  const QWidget* widget = control(id);
  if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text().toStdString();
  // The typed text of an editable combo box, otherwise the selected entry, which is empty when
  // none is selected.
  if (auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText().toStdString();
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text().toStdString();
  if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text().toStdString();
  if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title().toStdString();
  return {};
}

void QtDialogWindow::enable(int id, bool enabled) {
  if (QWidget* widget = control(id)) widget->setEnabled(enabled);
}

void QtDialogWindow::redrawNow(int id) {
  // repaint draws before it returns, while update would wait for the event loop; a handler busy
  // with long work can thus show its progress.
  if (QWidget* widget = control(id)) widget->repaint();
}

void QtDialogWindow::limitText(int id, int maxLength) {
  auto* edit = item<QLineEdit>(id);
  if (edit == nullptr) return;
  // The limit sits in the field's validator, which Qt hands out as const, hence the const_cast. A
  // field without an EditInputLimit keeps its input rules.
  if (auto* limit = dynamic_cast<EditInputLimit*>(const_cast<QValidator*>(edit->validator()))) {
    limit->setMaxLength(maxLength);
  }
}

void QtDialogWindow::setChecked(int id, bool checked) {
  auto* button = item<QAbstractButton>(id);
  if (button == nullptr) return;
  // Null for a button outside any QButtonGroup. Checking needs no such detour, as an exclusive
  // group unchecks the other buttons by itself.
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

bool QtDialogWindow::isChecked(int id) const {
  const auto* button = item<QAbstractButton>(id);
  return button != nullptr && button->isChecked();
}

void QtDialogWindow::setComboItems(int id, const std::vector<std::string>& items) {
  auto* combo = item<QComboBox>(id);
  if (combo == nullptr) return;
  combo->clear();
  for (const std::string& entry : items) combo->addItem(qtText(entry));
  // Qt selects the first entry added to an empty combo box; this takes the selection back, so the
  // list starts with none.
  combo->setCurrentIndex(-1);
}

bool QtDialogWindow::selectComboPosition(int id, int position) {
  auto* combo = item<QComboBox>(id);
  if (combo == nullptr) return false;
  // With three entries, positions 0 to 2 are selected and return true; -1 or 3 clears the
  // selection and returns false.
  const bool inList = position >= 0 && position < combo->count();
  combo->setCurrentIndex(inList ? position : -1);
  return inList;
}

int QtDialogWindow::comboCurrentPosition(int id) const {
  const auto* combo = item<QComboBox>(id);
  return combo == nullptr ? -1 : combo->currentIndex();
}

int QtDialogWindow::comboCount(int id) const {
  const auto* combo = item<QComboBox>(id);
  return combo == nullptr ? 0 : combo->count();
}

// Qt gives an empty text for a position outside the list, so the range needs no check here.
std::string QtDialogWindow::comboItemText(int id, int position) const {
  const auto* combo = item<QComboBox>(id);
  return combo == nullptr ? std::string() : combo->itemText(position).toStdString();
}

void QtDialogWindow::setControlFont(int id, const ControlFont& font) {
  if (QWidget* widget = control(id))
    widget->setFont(mappedFontForHeight(qtText(font.face), font.pixelHeight,
                                        font.bold ? FontWeight::Bold : FontWeight::Normal));
}

CReportList* QtDialogWindow::reportList(int id) { return item<QtReportList>(id); }

bool QtDialogWindow::startTimer(int id, int milliseconds) {
  if (destroyed_) return false;
  // Qt hands out a new timer ID at every start, so the old timer must go first or it would tick on
  // with no entry leading to it.
  killTimer(id);
  const int qtTimer = dialog_->startTimer(milliseconds);
  if (qtTimer == 0) return false;
  qtTimerOfId_[id] = qtTimer;
  return true;
}

void QtDialogWindow::killTimer(int id) {
  const auto found = qtTimerOfId_.find(id);
  if (found == qtTimerOfId_.end()) return;
  dialog_->killTimer(found->second);
  qtTimerOfId_.erase(found);
}

// Translates Qt's timer ID back to the dialog's. It returns right after the handler, which may
// start or stop timers and so change the map being walked.
void QtDialogWindow::timerFired(int qtTimer) {
  for (const auto& [id, running] : qtTimerOfId_) {
    if (running == qtTimer) {
      events_.onTimer(id);
      return;
    }
  }
}

// Queues the message and returns at once, from any thread. Qt owns the event from here on and
// discards it if the dialog is deleted first.
void QtDialogWindow::postMessage(int message) {
  QCoreApplication::postEvent(dialog_, new PostedMessageEvent(message));
}

void QtDialogWindow::messagePosted(int message) {
  if (!destroyed_) events_.onPostedMessage(message);
}

void QtDialogWindow::addSystemMenuItem(int commandId, std::string_view text) {
  // Done for the first item alone; hooking the controls again would run the menu twice for one
  // request. Later items need no hook, since the menu is built afresh from the list each time.
  if (systemMenuItems_.empty()) offerSystemMenuOnEveryControl();
  systemMenuItems_.emplace_back(commandId, qtText(text));
}

void QtDialogWindow::addAccelerator(Accelerator key, int commandId) {
  accelerators_.emplace_back(keySequenceOf(key), commandId);
}

bool QtDialogWindow::acceleratorPressed(const QKeyEvent& key) {
  // The key with its modifiers as a sequence of one: Ctrl+S matches Save, while Shift+F1 does not
  // match Help. The first match in order of adding wins.
  const QKeySequence pressed(key.keyCombination());
  for (const auto& [sequence, commandId] : accelerators_) {
    if (sequence == pressed) {
      events_.onCommand(commandId);
      return true;
    }
  }
  return false;
}

// Returns the chosen command to the caller and sends nothing itself. Zero means the menu was
// dismissed, so zero cannot serve as a command ID here.
int QtDialogWindow::trackPopupMenu(const std::vector<MenuItem>& items) {
  QMenu menu(dialog_);
  std::vector<std::pair<const QAction*, int>> commandOfAction;
  for (const MenuItem& entry : items) {
    QAction* action = menu.addAction(qtText(entry.text));
    if (entry.accelerator) action->setShortcut(keySequenceOf(*entry.accelerator));
    commandOfAction.emplace_back(action, entry.commandId);
  }
  const QAction* chosen = menu.exec(QCursor::pos());
  // exec returns null when nothing was chosen, and no stored action is null, so the loop then
  // falls through to 0.
  for (const auto& [action, commandId] : commandOfAction) {
    if (action == chosen) return commandId;
  }
  return 0;
}

// Items added to the system menu take the place of the handler's context menu altogether.
void QtDialogWindow::contextMenuAsked() {
  if (systemMenuItems_.empty()) {
    events_.onContextMenu();
    return;
  }
  QMenu menu(dialog_);
  runSystemMenu(menu, QCursor::pos());
}

// A list would swallow the request and other controls would pass it on to
// the dialog, so each control runs the menu itself; an edit field keeps its
// own items (undo, cut, copy, paste...) in front of the window's. A
// disabled control gets no request: the dialog's own menu answers for it.
void QtDialogWindow::offerSystemMenuOnEveryControl() {
  // Direct children are the template's controls; inner parts, such as the field of an editable
  // combo box, are left out.
  for (QWidget* widget : dialog_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(widget, &QWidget::customContextMenuRequested, dialog_, [this, widget](const QPoint& place) {
      auto* edit = qobject_cast<QLineEdit*>(widget);
      // The caller owns an edit field's standard menu. The unique_ptr deletes either kind after
      // use, and a deleted QMenu takes itself off its parent's list of children.
      const std::unique_ptr<QMenu> menu(edit != nullptr ? edit->createStandardContextMenu() : new QMenu(dialog_));
      runSystemMenu(*menu, widget->mapToGlobal(place));
    });
  }
}

// An edit field's own actions carry themselves out when chosen, so they match none of the window's
// items below and send no command.
void QtDialogWindow::runSystemMenu(QMenu& menu, const QPoint& place) {
  if (!menu.isEmpty()) menu.addSeparator();
  std::vector<std::pair<const QAction*, int>> commandOfAction;
  for (const auto& [commandId, text] : systemMenuItems_) commandOfAction.emplace_back(menu.addAction(text), commandId);
  const QAction* chosen = menu.exec(place);
  for (const auto& [action, commandId] : commandOfAction) {
    if (action == chosen) {
      events_.onCommand(commandId);
      return;
    }
  }
}

const QtDialogWindow* qtWindowOf(const CDialogBase& dialog) {
  return dynamic_cast<const QtDialogWindow*>(dialog.window());
}

}  // namespace

// The handler is also looked at as a CDialogBase, which dialogOfQtWindow later returns; a handler
// that is not one leaves that null. An owner that is null gives a dialog without a parent.
std::unique_ptr<DialogWindow> createDialogWindow(const DialogTemplate& dialogTemplate, DialogWindow* owner,
                                                 KeyHandling keys, DialogEvents& events) {
  auto* ownerWindow = dynamic_cast<QtDialogWindow*>(owner);
  return std::make_unique<QtDialogWindow>(dialogTemplate, ownerWindow != nullptr ? ownerWindow->dialog() : nullptr,
                                          keys, events, dynamic_cast<CDialogBase*>(&events));
}

void setQtIconSource(std::function<QIcon(int iconId)> source) { iconSource() = std::move(source); }

QDialog* qtWindow(const CDialogBase& dialog) {
  const QtDialogWindow* window = qtWindowOf(dialog);
  return window != nullptr ? window->dialog() : nullptr;
}

QWidget* qtControl(const CDialogBase& dialog, int id) {
  const QtDialogWindow* window = qtWindowOf(dialog);
  return window != nullptr ? window->control(id) : nullptr;
}

// Answers for the dialog's own window, not for a control inside it.
CDialogBase* dialogOfQtWindow(const QWidget* window) {
  const auto* dialog = dynamic_cast<const QtDialog*>(window);
  return dialog != nullptr ? dialog->window().owner() : nullptr;
}

}  // namespace ui
