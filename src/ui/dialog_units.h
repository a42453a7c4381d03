// Dialog units to pixels, as the dialog framework defines them: the base
// units come from the dialog font (horizontal: the average width of the 52
// Latin letters, halved and rounded the framework's way; vertical: the
// height of the font's line of text, see dialogBaseUnits); x pixels =
// x units * base x / 4, y pixels = y units * base y / 8, each rounded to the
// nearest pixel.
#pragma once

#include "ui/dialog_template.h"

#include <QFont>
#include <QRect>
#include <QSize>

namespace ui {

struct DialogBaseUnits {
  int x = 0;
  int y = 0;
};

// The vertical base unit is the font's typographic ascender plus descender
// (its OS/2 table), not Qt's ascent plus descent: the templates were laid
// out with a Japanese dialog face whose cell is its em square, and that is
// what the typographic line of Noto Sans CJK JP is too, while its ascent
// plus descent (1.45 em) makes room for tall scripts and would stretch every
// window by half. A font without those figures uses Qt's height.
DialogBaseUnits dialogBaseUnits(const QFont& dialogFont);

class DialogUnits {
 public:
  explicit DialogUnits(DialogBaseUnits base) : base_(base) {}

  int toPixelsX(int dialogUnits) const;
  int toPixelsY(int dialogUnits) const;
  QRect toPixels(const DialogRect& rect) const;
  QSize toPixels(int width, int height) const;

 private:
  DialogBaseUnits base_;
};

}  // namespace ui
