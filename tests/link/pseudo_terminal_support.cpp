// The pseudo-terminal pair on posix_openpt.
#include "pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace {
constexpr int kGenerousWaitMs = 10000;
}

// The descriptor goes into master_ only after grant, unlock and naming have all succeeded; on a
// failure it is closed here and master_ keeps its -1.
PseudoTerminal::PseudoTerminal() {
  const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  char name[128];
  if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof(name)) != 0) {
    ::close(fd);
    return;
  }
  master_ = fd;
  devicePath_ = name;
}

PseudoTerminal::~PseudoTerminal() {
  if (master_ >= 0) ::close(master_);
}

// One write may take only part of the bytes, so each round goes on from the first unsent one.
bool PseudoTerminal::write(const std::vector<uint8_t>& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + written, bytes.size() - written);
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

std::vector<uint8_t> PseudoTerminal::read(size_t count) {
  std::vector<uint8_t> bytes(count);
  size_t received = 0;
  // Each round waits anew, so kGenerousWaitMs bounds the silence between chunks, not the whole
  // call.
  while (received < count) {
    pollfd readable{master_, POLLIN, 0};
    if (::poll(&readable, 1, kGenerousWaitMs) != 1) break;
    const ssize_t n = ::read(master_, bytes.data() + received, count - received);
    if (n <= 0) break;
    received += static_cast<size_t>(n);
  }
  bytes.resize(received);
  return bytes;
}
