// The running test program itself: its path, and copies of it started as
// child processes that run one chosen test case, so that a test can have two
// programs share a file on Linux and on Windows alike. The child learns its
// part from an environment variable that the parent sets for it.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include "settings/windows_text.h"
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

extern char** environ;
#endif

#include <string>

namespace testsupport {

// The full path of this executable.
inline std::string testProgramPath() {
#ifdef _WIN32
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return settings::windows::toUtf8(path);
    }
    path.resize(path.size() * 2);
  }
#else
  return std::filesystem::read_symlink("/proc/self/exe").string();
#endif
}

// A copy of this program running the one test `testName` (a disabled case,
// which only such a run takes), with `variable`=`value` in its environment.
class TestProgramChild {
public:
  TestProgramChild(const std::string& testName, const std::string& variable, const std::string& value) {
    const std::string filter = "--gtest_filter=" + testName;
    const std::string program = testProgramPath();
#ifdef _WIN32
    using settings::windows::toWide;
    const std::wstring wideProgram = toWide(program);
    std::wstring commandLine = L"\"" + wideProgram + L"\" --gtest_also_run_disabled_tests --gtest_brief=1 " +
                               toWide(filter);
    const std::wstring wideVariable = toWide(variable);
    ::SetEnvironmentVariableW(wideVariable.c_str(), toWide(value).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (::CreateProcessW(wideProgram.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &process)) {
      ::CloseHandle(process.hThread);
      process_ = process.hProcess;
    }
    ::SetEnvironmentVariableW(wideVariable.c_str(), nullptr);
#else
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    environment.push_back(variable + "=" + value);
    std::vector<char*> environmentPointers;
    for (std::string& entry : environment) environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);
    std::string programArgument = program, disabled = "--gtest_also_run_disabled_tests", brief = "--gtest_brief=1",
                filterArgument = filter;
    char* arguments[] = {programArgument.data(), disabled.data(), brief.data(), filterArgument.data(), nullptr};
    if (::posix_spawn(&child_, program.c_str(), nullptr, nullptr, arguments, environmentPointers.data()) != 0)
      child_ = -1;
#endif
  }
  ~TestProgramChild() { exitStatus(); }
  TestProgramChild(const TestProgramChild&) = delete;
  TestProgramChild& operator=(const TestProgramChild&) = delete;

  bool started() const {
#ifdef _WIN32
    return process_ != nullptr;
#else
    return child_ > 0;
#endif
  }

  // Waits for the child's end: its exit status, 0 when its test passed; -1
  // when it did not start or did not end normally.
  int exitStatus() {
#ifdef _WIN32
    if (!process_) return status_;
    DWORD code = 0;
    if (::WaitForSingleObject(process_, INFINITE) == WAIT_OBJECT_0 && ::GetExitCodeProcess(process_, &code))
      status_ = static_cast<int>(code);
    ::CloseHandle(process_);
    process_ = nullptr;
#else
    if (child_ <= 0) return status_;
    int status = 0;
    pid_t waited;
    while ((waited = ::waitpid(child_, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited == child_ && WIFEXITED(status)) status_ = WEXITSTATUS(status);
    child_ = -1;
#endif
    return status_;
  }

private:
#ifdef _WIN32
  HANDLE process_ = nullptr;
#else
  pid_t child_ = -1;
#endif
  int status_ = -1;
};

}  // namespace testsupport
