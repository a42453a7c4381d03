// Builds the widgets of a dialog template on a dialog: one widget per
// control, placed at its template position converted to pixels, with its
// kind's look and the template's text, items, styles and initial state.
// Radio buttons exclude each other within their group. A control that shows
// its text without a frame (label, check box, radio button) and is lower
// than a line of the dialog font grows about its middle to a line's height,
// so that no glyph is cut and its text stays level with the field beside it.
#pragma once

#include "ui/dialog_template.h"
#include "ui/dialog_units.h"

#include <QString>
#include <QWidget>

#include <string>

#include <vector>

namespace ui {

struct BuiltControl {
  const ControlTemplate* source;
  QWidget* widget;  // owned by the dialog
};

// The template ID of a built control (kStaticId for statics and for widgets
// that were not built from a template).
int controlIdOf(const QWidget* widget);

// A template text as the operator reads it (ui::shownText, through Qt's
// translators).
QString translatedText(const DialogTemplate& dialogTemplate, const std::string& text,
                       const std::string& argument = {});

std::vector<BuiltControl> buildControls(const DialogTemplate& dialogTemplate, const DialogUnits& units,
                                        QWidget* dialog);

}  // namespace ui
