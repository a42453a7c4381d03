// The message box hook and its default, which writes to standard error and
// to the event log.
#include "session/message_box_hook.h"

#include <cstdio>
#include <mutex>

#include "eventlog/event_log.h"

namespace session {
namespace {

std::mutex hookLock;

MessageBoxHook& currentHook() {
  static MessageBoxHook hook;
  return hook;
}

}  // namespace

void setMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard<std::mutex> hold(hookLock);
  currentHook() = std::move(hook);
}

void showMessageBox(const std::string& text, const std::string& caption) {
  MessageBoxHook hook;
  {
    std::lock_guard<std::mutex> hold(hookLock);
    hook = currentHook();
  }
  if (hook) {
    hook(text, caption);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  LogMessage("%s: %s\r\n", caption.c_str(), text.c_str());
}

}  // namespace session
