// The captions and texts of the operator's message boxes that several windows
// share, in Japanese, marked for translation in the context "dialogs".
#pragma once

#include "ui/translate.h"
#include "ui/translation_mark.h"

#include <string>

namespace dialogs {

// One of the shared texts as the operator reads it.
inline std::string translated(const char* sharedText) { return ui::translate("dialogs", sharedText); }

// Reader operations that failed or succeeded.
inline constexpr const char* kDemoAppCaption = QT_TRANSLATE_NOOP("dialogs", "RFIDデモアプリ");
// An inventory (plain, or for a tag access) that did not stop in time.
inline constexpr const char* kStopErrorText = QT_TRANSLATE_NOOP("dialogs", "インベントリ停止エラー");
// A request that needs the link while the inventory has it.
inline constexpr const char* kInventoryRunningText = QT_TRANSLATE_NOOP("dialogs", "インベントリ実行中です。停止してからやり直してください。");

}  // namespace dialogs
