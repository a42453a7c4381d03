// How many files and sockets the test process holds open, so that a test can
// tell that a failed connection leaves none behind: its descriptors on Linux,
// its handles on Windows (where a socket is a handle too).
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <filesystem>
#include <iterator>
#endif

#include <cstddef>

inline size_t openHandleCount() {
#ifdef _WIN32
  DWORD count = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &count);
  return count;
#else
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator()));
#endif
}
