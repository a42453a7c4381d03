// Base units from the dialog font and the rounding multiply-divide.
#include "ui/dialog_units.h"

#include <QByteArray>
#include <QFontMetrics>
#include <QRawFont>
#include <QString>
#include <QtEndian>

#include <cstdint>

namespace ui {

namespace {

constexpr int kHorizontalUnitsPerBase = 4;
constexpr int kVerticalUnitsPerBase = 8;
// sTypoAscender and sTypoDescender in the OpenType OS/2 table, in font units.
constexpr int kOs2TypoAscenderOffset = 68;
constexpr int kOs2TypoDescenderOffset = 70;

// value * numerator / denominator, rounded half away from zero.
int mulDivRounded(int value, int numerator, int denominator) {
  const int64_t product = int64_t(value) * numerator;
  const int64_t half = denominator / 2;
  return int(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// The height of the font's typographic line in pixels; 0 when the font does
// not give it.
int typographicLineHeight(const QFont& font) {
  const QRawFont raw = QRawFont::fromFont(font);
  if (!raw.isValid() || raw.unitsPerEm() <= 0) return 0;
  const QByteArray os2 = raw.fontTable("OS/2");
  if (os2.size() < kOs2TypoDescenderOffset + 2) return 0;
  const int ascender = qFromBigEndian<qint16>(os2.constData() + kOs2TypoAscenderOffset);
  const int descender = qFromBigEndian<qint16>(os2.constData() + kOs2TypoDescenderOffset);
  if (ascender - descender <= 0) return 0;
  return qRound((ascender - descender) * raw.pixelSize() / raw.unitsPerEm());
}

}  // namespace

DialogBaseUnits dialogBaseUnits(const QFont& dialogFont) {
  const QFontMetrics metrics(dialogFont);
  const int alphabetWidth =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  const int lineHeight = typographicLineHeight(dialogFont);
  return {(alphabetWidth / 26 + 1) / 2, lineHeight > 0 ? lineHeight : metrics.height()};
}

int DialogUnits::toPixelsX(int dialogUnits) const {
  return mulDivRounded(dialogUnits, base_.x, kHorizontalUnitsPerBase);
}

int DialogUnits::toPixelsY(int dialogUnits) const {
  return mulDivRounded(dialogUnits, base_.y, kVerticalUnitsPerBase);
}

QRect DialogUnits::toPixels(const DialogRect& rect) const {
  return {toPixelsX(rect.x), toPixelsY(rect.y), toPixelsX(rect.width), toPixelsY(rect.height)};
}

QSize DialogUnits::toPixels(int width, int height) const { return {toPixelsX(width), toPixelsY(height)}; }

}  // namespace ui
