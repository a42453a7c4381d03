// Faces Linux lacks resolve to installed Debian fonts; logical heights give
// the cell or character height they name.
#include "ui/font_mapping.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>

namespace {

TEST(FontMapping, NamedFacesResolveToInstalledFonts) {
  const struct {
    const char* face;
    const char* installed;
  } cases[] = {
      {"MS Shell Dlg", "Noto Sans CJK JP"},
      {"ＭＳ Ｐゴシック", "Noto Sans CJK JP"},
      {"Calibri", "Carlito"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::mapFontFace(QString::fromUtf8(c.face)), c.installed) << c.face;
    EXPECT_EQ(QFontInfo(ui::mappedFont(QString::fromUtf8(c.face), 9)).family(), c.installed) << c.face;
  }
  EXPECT_EQ(ui::mapFontFace("DejaVu Sans"), "DejaVu Sans");
}

TEST(FontMapping, PositiveHeightIsTheCellHeightNegativeTheEmSize) {
  for (const char* face : {"Calibri", "ＭＳ Ｐゴシック"}) {
    const QFont cell = ui::mappedFontForHeight(QString::fromUtf8(face), 18, ui::FontWeight::Normal);
    EXPECT_NEAR(QFontMetrics(cell).height(), 18, 1) << face;
    EXPECT_LT(cell.pixelSize(), 18) << face;  // the em is smaller than the cell

    const QFont em = ui::mappedFontForHeight(QString::fromUtf8(face), -18, ui::FontWeight::Normal);
    EXPECT_EQ(em.pixelSize(), 18) << face;
  }
  const QFont bold = ui::mappedFontForHeight("ＭＳ Ｐゴシック", 18, ui::FontWeight::Bold);
  EXPECT_EQ(bold.weight(), QFont::Bold);
  EXPECT_TRUE(QFontInfo(bold).bold());
}

}  // namespace
