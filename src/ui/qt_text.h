// UTF-8 text, as the toolkit-free code holds it, made Qt's.
#pragma once

#include <QString>

#include <string_view>

namespace ui {

inline QString qtText(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace ui
