// The clipboard through Qt's.
#include "ui/clipboard.h"

#include "ui/qt_text.h"

#include <QClipboard>
#include <QGuiApplication>

namespace ui {

void SetClipboardText(std::string_view text) {
  QGuiApplication::clipboard()->setText(qtText(text));
}

}  // namespace ui
