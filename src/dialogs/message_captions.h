// The captions and texts of the operator's message boxes that several windows
// share.
#pragma once

namespace dialogs {

// Reader operations that failed or succeeded.
inline constexpr const char* kDemoAppCaption = "RFIDデモアプリ";
// An inventory (plain, or for a tag access) that did not stop in time.
inline constexpr const char* kStopErrorText = "インベントリ停止エラー";

}  // namespace dialogs
