// The stream's diagnostics: each goes to the event log (with "\r\n") and to
// standard error, where a service manager's journal picks it up.
#pragma once

namespace stream {

void report(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace stream
