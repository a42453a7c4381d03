// Dialog units to pixels: the rounding multiply-divide and the base units
// of the dialog fonts the templates use.
#include "ui/dialog_units.h"
#include "ui/font_mapping.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>

namespace {

struct ConversionCase {
  int dialogUnits;
  int pixelsX;  // with base x 7: units * 7 / 4, rounded
  int pixelsY;  // with base y 17: units * 17 / 8, rounded
};

TEST(DialogUnits, ConvertWithRoundingToTheNearestPixel) {
  const ui::DialogUnits units(ui::DialogBaseUnits{7, 17});
  const ConversionCase cases[] = {
      {0, 0, 0},     {1, 2, 2},     {2, 4, 4},     {3, 5, 6},     {4, 7, 9},
      {8, 14, 17},   {14, 25, 30},  {259, 453, 550}, {431, 754, 916}, {-2, -4, -4},
  };
  for (const ConversionCase& c : cases) {
    EXPECT_EQ(units.toPixelsX(c.dialogUnits), c.pixelsX) << c.dialogUnits;
    EXPECT_EQ(units.toPixelsY(c.dialogUnits), c.pixelsY) << c.dialogUnits;
  }
  EXPECT_EQ(units.toPixels(ui::DialogRect{174, 7, 128, 26}), QRect(305, 15, 224, 55));
  EXPECT_EQ(units.toPixels(316, 410), QSize(553, 871));
}

TEST(DialogUnits, BaseUnitsComeFromTheLatinLettersAndTheTypographicLineOfTheDialogFont) {
  // The dialog font maps to Noto Sans CJK JP, whose average glyph is a
  // full-width one: the base unit must come from the Latin letters, or
  // every dialog would be twice as wide as designed.
  const QFont font9 = ui::mappedFont("MS Shell Dlg", 9);
  const ui::DialogBaseUnits base9 = ui::dialogBaseUnits(font9);
  EXPECT_EQ(base9.x, 7);
  EXPECT_LT(base9.x, QFontMetrics(font9).averageCharWidth());
  // Its typographic line is its em square, as the cell of the Japanese face
  // the templates were laid out with; its ascent plus descent is 1.45 em
  // and would make every window nearly half as tall again.
  EXPECT_EQ(base9.y, 12);
  EXPECT_EQ(base9.y, QFontInfo(font9).pixelSize());
  EXPECT_EQ(QFontMetrics(font9).height(), 17);

  const ui::DialogBaseUnits base10 = ui::dialogBaseUnits(ui::mappedFont("MS Shell Dlg", 10));
  EXPECT_EQ(base10.x, 8);
  EXPECT_EQ(base10.y, 13);
}

}  // namespace
