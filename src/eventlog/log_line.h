// Formatting of one event log line (time prefix, caller's text, the cut at
// 1023 bytes), shared by LogMessage and eventlog::formatLine.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <ctime>

namespace eventlog {

inline constexpr size_t kLineBufferSize = 1024;  // 1023 bytes and the terminating zero

size_t formatLineV(char (&line)[kLineBufferSize], const std::tm& localTime, const char* format,
                   va_list args);

}  // namespace eventlog
