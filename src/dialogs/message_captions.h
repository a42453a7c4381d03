// The captions of the operator's message boxes that several windows share.
#pragma once

namespace dialogs {

// Reader operations that failed or succeeded.
inline constexpr const char* kDemoAppCaption = "RFIDデモアプリ";

}  // namespace dialogs
