// Face mapping and the two ways of sizing a font.
#include "ui/font_mapping.h"

#include <QFontMetrics>

#include <cmath>
#include <cstdlib>

namespace ui {

namespace {

constexpr const char* kJapaneseUiFace = "Noto Sans CJK JP";

struct FaceMapping {
  const char* windowsFace;
  const char* debianFace;
};

constexpr FaceMapping kFaceMappings[] = {
    {"MS Shell Dlg", kJapaneseUiFace},
    {"MS Shell Dlg 2", kJapaneseUiFace},
    {"ＭＳ Ｐゴシック", kJapaneseUiFace},
    {"MS PGothic", kJapaneseUiFace},
    {"Calibri", "Carlito"},
};

}  // namespace

QString mapFontFace(const QString& face) {
  for (const FaceMapping& mapping : kFaceMappings) {
    if (face == QString::fromUtf8(mapping.windowsFace)) return QString::fromUtf8(mapping.debianFace);
  }
  return face;
}

QFont mappedFont(const QString& face, int pointSize) {
  QFont font(mapFontFace(face));
  font.setPointSize(pointSize);
  return font;
}

QFont mappedFontForHeight(const QString& face, int height, FontWeight weight) {
  QFont font(mapFontFace(face));
  font.setWeight(weight == FontWeight::Bold ? QFont::Bold : QFont::Normal);
  if (height == 0) return font;  // the face's default size
  font.setPixelSize(std::abs(height));
  if (height > 0) {
    // A cell height: scale the em size so that ascent plus descent matches.
    const int cellHeight = QFontMetrics(font).height();
    if (cellHeight > 0 && cellHeight != height) {
      const int emSize = static_cast<int>(std::lround(double(height) * height / cellHeight));
      font.setPixelSize(emSize > 0 ? emSize : 1);
    }
  }
  return font;
}

}  // namespace ui
