// A dialog template as data: the dialog's ID, caption, size in dialog units,
// font and frame, and its controls with ID, kind, text, items, styles,
// position and size in dialog units and initial state. src/resources holds
// the application's templates; CDialogBase builds Qt widgets from them, and
// on Windows ui/dialog_template_windows.h makes Win32 dialogs of them. The
// texts are the Japanese source texts in UTF-8; the windows show them
// translated.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ui {

// Command IDs with a fixed meaning: the OK and Cancel commands that Enter
// and Escape send, and the ID of controls that are never looked up.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kStaticId = -1;

enum class ControlKind {
  PushButton,
  DefaultPushButton,
  RadioButton,
  CheckBox,
  Edit,
  Label,
  GroupBox,
  DropDownList,  // combo box without edit field: only the listed items
  ComboBoxEdit,  // combo box with edit field: typed text or a listed item
  ReportList,    // list view in report view (ui::CReportList)
};

// Style flags of a control, combined with |.
enum ControlStyle : unsigned {
  kNoStyle = 0,
  kGroupStart = 1u << 0,    // starts a new group: radio buttons after it exclude each other
  kReadOnly = 1u << 1,      // edit: shown, selectable, not editable
  kDigitsOnly = 1u << 2,    // edit: typing accepts only the digits 0 to 9
  kRightAligned = 1u << 3,  // edit: text aligned right
  kCentred = 1u << 4,       // edit: text centred
};

// Position and size in dialog units.
struct DialogRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct ControlTemplate {
  int id = kStaticId;
  ControlKind kind = ControlKind::Label;
  std::string text{};
  DialogRect rect{};     // a combo box: its closed field, without the list
  unsigned styles = kNoStyle;
  std::vector<std::string> items{};  // entries of a drop-down list or combo box, in order
  int maxLength = 0;     // edit: most characters typing may give; 0 = no limit
  bool enabled = true;
  bool visible = true;
  std::string textArgument{};  // when set, fills %1 of the translated text
};

// Frame flags of a dialog, combined with |.
enum DialogStyle : unsigned {
  kFixedSize = 1u << 0,    // modal frame: the operator cannot resize the window
  kSystemMenu = 1u << 1,   // title bar with system menu and close box
  kMinimizeBox = 1u << 2,  // title bar with a minimise box
};

struct DialogFont {
  std::string face{};  // as the template names it; mapped to an installed face
  int pointSize = 9;
};

struct DialogTemplate {
  int id = 0;
  std::string caption{};
  int width = 0;   // client area in dialog units
  int height = 0;
  DialogFont font{};
  unsigned styles = kFixedSize | kSystemMenu;
  std::vector<ControlTemplate> controls{};  // in tab and creation order
  // The translation context of the caption and the control texts (the
  // dialog class's name); none leaves them as they are.
  const char* translationContext = nullptr;
};

// The text a person reads for a source text (UTF-8, the Japanese source) in
// a translation context (the dialog class's name); UTF-8.
using TextTranslator = std::function<std::string(const char* context, const std::string& sourceText)>;

// The translator that shows every source text as it is.
std::string keepSourceText(const char* context, const std::string& sourceText);

// A caption or control text as shown, the same under every toolkit:
// translated in the template's context (a template without one keeps its
// texts), then %1 filled with the argument when there is one.
std::string shownText(const DialogTemplate& dialogTemplate, const std::string& text, const std::string& argument,
                      const TextTranslator& translate);

}  // namespace ui
