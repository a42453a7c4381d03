// One widget per template control, the way each kind looks and behaves.
#include "ui/control_builder.h"

#include "ui/edit_input_limit.h"
#include "ui/translate.h"
#include "ui/report_list_qt.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace ui {

namespace {

// Turns a dialog template into live widgets in one pass over its controls: each text is
// translated, the widget is made by kind, tagged with its template ID, placed in pixels, given its
// initial state and, if a radio button, put in a group. The tag is a dynamic Qt property, which is
// how controlIdOf later gets from a widget back to its ID. The dialog is the parent of the widgets
// and so deletes them. The records handed back point into the template's own control list, so the
// template must outlive them unchanged.
constexpr const char* kControlIdProperty = "ui.controlId";

QWidget* makePushButton(const ControlTemplate& control, const QString& text, QWidget* dialog) {
  auto* button = new QPushButton(text, dialog);
  // Enter is the dialog's business (ui/dialog_keys.h), not the button's.
  button->setAutoDefault(false);
  button->setDefault(control.kind == ControlKind::DefaultPushButton);
  return button;
}

QWidget* makeEdit(const ControlTemplate& control, const QString& text, QWidget* dialog) {
  auto* edit = new QLineEdit(text, dialog);
  edit->setReadOnly(control.styles & kReadOnly);
  // The styles are tested in turn: with both bits set centring wins over right alignment, and with
  // neither the text stays left.
  Qt::Alignment alignment = Qt::AlignLeft;
  if (control.styles & kRightAligned) alignment = Qt::AlignRight;
  if (control.styles & kCentred) alignment = Qt::AlignHCenter;
  edit->setAlignment(alignment | Qt::AlignVCenter);
  // Every edit gets a limit object, so that a limit set later applies too.
  edit->setValidator(new EditInputLimit(control.maxLength, control.styles & kDigitsOnly, edit));
  return edit;
}

QWidget* makeComboBox(const ControlTemplate& control, QWidget* dialog) {
  auto* combo = new QComboBox(dialog);
  const bool withEdit = control.kind == ControlKind::ComboBoxEdit;
  combo->setEditable(withEdit);
  // By default an editable Qt combo box adds typed text to its list on Enter and completes what is
  // typed. The completer hangs on the line edit that setEditable(true) creates, so it can only be
  // removed after that call.
  if (withEdit) {
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
  }
  // Qt selects the first item added to an empty combo box, so the selection has to be cleared
  // after this loop, not before it.
  for (const std::string& item : control.items) combo->addItem(QString::fromStdString(item));
  // A new list has no selection until the program or the operator makes one.
  combo->setCurrentIndex(-1);
  return combo;
}

QWidget* makeLabel(const QString& text, QWidget* dialog) {
  auto* label = new QLabel(text, dialog);
  // A QLabel otherwise guesses the format, and a text that looks like markup would be rendered as
  // rich text.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

bool drawsTextWithoutFrame(ControlKind kind) {
  return kind == ControlKind::Label || kind == ControlKind::CheckBox || kind == ControlKind::RadioButton;
}

// The rect, grown about its middle to at least one line of text.
QRect holdingOneLine(QRect rect, int lineHeight) {
  const int growth = lineHeight - rect.height();
  if (growth <= 0) return rect;
  // The odd pixel goes below: a height of 13 and a line of 16 give a growth of 3, so the top moves
  // up 1 and the bottom down 2.
  return rect.adjusted(0, -growth / 2, 0, growth - growth / 2);
}

QWidget* makeWidget(const ControlTemplate& control, const QString& text, QWidget* dialog) {
  // buildControls uses the widget at once, so a new kind of control needs its case here.
  switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
      return makePushButton(control, text, dialog);
    case ControlKind::RadioButton:
      return new QRadioButton(text, dialog);
    case ControlKind::CheckBox:
      return new QCheckBox(text, dialog);
    case ControlKind::Edit:
      return makeEdit(control, text, dialog);
    case ControlKind::Label:
      return makeLabel(text, dialog);
    case ControlKind::GroupBox:
      return new QGroupBox(text, dialog);
    case ControlKind::DropDownList:
    case ControlKind::ComboBoxEdit:
      return makeComboBox(control, dialog);
    case ControlKind::ReportList:
      return new QtReportList(dialog);
  }
  return nullptr;
}

}  // namespace

QString translatedText(const DialogTemplate& dialogTemplate, const std::string& text, const std::string& argument) {
  const auto byQt = [](const char* context, const std::string& sourceText) {
    return translate(context, sourceText.c_str());
  };
  return QString::fromStdString(shownText(dialogTemplate, text, argument, byQt));
}

int controlIdOf(const QWidget* widget) {
  const QVariant id = widget->property(kControlIdProperty);
  return id.isValid() ? id.toInt() : kStaticId;
}

std::vector<BuiltControl> buildControls(const DialogTemplate& dialogTemplate, const DialogUnits& units,
                                        QWidget* dialog) {
  std::vector<BuiltControl> built;
  built.reserve(dialogTemplate.controls.size());
  QButtonGroup* radioGroup = nullptr;
  for (const ControlTemplate& source : dialogTemplate.controls) {
    const ControlTemplate& control = source;
    QWidget* widget = makeWidget(control, translatedText(dialogTemplate, source.text, source.textArgument), dialog);
    widget->setProperty(kControlIdProperty, control.id);
    const QRect place = units.toPixels(control.rect);
    // The line height comes from the font the widget has at this moment, inherited from the
    // dialog, so the dialog's font must be set before the controls are built.
    widget->setGeometry(drawsTextWithoutFrame(control.kind) ? holdingOneLine(place, widget->fontMetrics().height())
                                                            : place);
    widget->setEnabled(control.enabled);
    widget->setVisible(control.visible);
    // Whatever kind of control carries the group start, it closes the current radio group, and the
    // next radio button opens a new one. Two radio buttons, a label with the group start and a
    // third radio button thus make a pair and a single. Without button groups Qt would let all
    // radio buttons of one parent exclude each other.
    if (control.styles & kGroupStart) radioGroup = nullptr;
    if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
      if (radioGroup == nullptr) {
        radioGroup = new QButtonGroup(dialog);
        radioGroup->setExclusive(true);
      }
      radioGroup->addButton(radio);
    }
    // A group box only frames the controls in front of it.
    if (control.kind == ControlKind::GroupBox) widget->lower();
    built.push_back({&source, widget});
  }
  return built;
}

}  // namespace ui
