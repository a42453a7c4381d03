// Dialog units to pixels, as the dialog framework defines them: the base
// units come from the dialog font (horizontal: the average width of the 52
// Latin letters, halved and rounded the framework's way; vertical: the
// character cell height); x pixels = x units * base x / 4, y pixels =
// y units * base y / 8, each rounded to the nearest pixel.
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
