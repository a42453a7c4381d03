// Base units from the dialog font and the rounding multiply-divide.
#include "ui/dialog_units.h"

#include <QFontMetrics>
#include <QString>

#include <cstdint>

namespace ui {

namespace {

constexpr int kHorizontalUnitsPerBase = 4;
constexpr int kVerticalUnitsPerBase = 8;

// value * numerator / denominator, rounded half away from zero.
int mulDivRounded(int value, int numerator, int denominator) {
  const int64_t product = int64_t(value) * numerator;
  const int64_t half = denominator / 2;
  return int(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

DialogBaseUnits dialogBaseUnits(const QFont& dialogFont) {
  const QFontMetrics metrics(dialogFont);
  const int alphabetWidth =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {(alphabetWidth / 26 + 1) / 2, metrics.height()};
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
