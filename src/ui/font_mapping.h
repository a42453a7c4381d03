// Font faces that dialogs and templates name but Linux lacks, mapped to
// close Debian fonts ("MS Shell Dlg" and "ＭＳ Ｐゴシック" to Noto Sans CJK JP,
// "Calibri" to Carlito), and fonts given the way the dialogs give them:
// a point size, or a logical height in pixels.
#pragma once

#include <QFont>
#include <QString>

namespace ui {

// The installed face to use for a face name; unknown names pass unchanged.
QString mapFontFace(const QString& face);

// The mapped face at a point size (dialog template fonts).
QFont mappedFont(const QString& face, int pointSize);

enum class FontWeight { Normal, Bold };

// The mapped face at a logical height in pixels: a positive height is the
// character cell height (ascent plus descent), a negative one the character
// height without internal leading, i.e. the em size.
QFont mappedFontForHeight(const QString& face, int height, FontWeight weight);

}  // namespace ui
