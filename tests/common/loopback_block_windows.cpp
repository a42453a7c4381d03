// The per-process loopback block on Windows: a random 127.A.B.0/24 (A from 1
// to 254), reserved by a named mutex of the session that this process owns
// (the system removes it when the process ends, however it ends), and taken
// only when its first host can listen at the LLRP port, which also keeps
// clear of blocks that Linux test processes on the same machine hold.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "common/loopback_block.h"
#include "link/tcp_link.h"
#include "link/tcp_socket.h"

namespace loopback {
namespace {

constexpr int kFirstA = 1;
constexpr int kLastA = 254;
constexpr int kBlockCount = (kLastA - kFirstA + 1) * 256;
constexpr int kAttempts = 1000;
constexpr int kFirstHost = 1;
constexpr int kLastHost = 254;

[[noreturn]] void giveUp(const std::string& why) {
  std::fprintf(stderr, "loopback block: %s\n", why.c_str());
  std::abort();
}

// The block's mutex, made by this process; false when another has it.
bool reserve(int index) {
  const std::wstring name = L"Local\\veltrane-test-loopback-" + std::to_wstring(index);
  const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
  if (!mutex) return false;
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    return false;
  }
  return true;  // kept open until the process ends
}

bool canListenAt(const std::string& host) {
  tcpsocket::Socket listening = tcpsocket::kNoSocket;
  uint16_t port = 0;
  std::string error;
  if (tcpsocket::listen(host, kLlrpPort, listening, port, error) != 0) return false;
  tcpsocket::close(listening);
  return true;
}

std::string prefixOf(int index) {
  return "127." + std::to_string(kFirstA + index / 256) + "." + std::to_string(index % 256) + ".";
}

std::string reserveBlock() {
  std::random_device entropy;
  std::uniform_int_distribution<int> anyBlock(0, kBlockCount - 1);
  std::seed_seq seed{static_cast<int>(entropy()), static_cast<int>(::GetCurrentProcessId())};
  std::mt19937 random(seed);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const int index = anyBlock(random);
    if (!reserve(index)) continue;
    // A block found busy stays reserved, so that this process does not try it again.
    if (canListenAt(prefixOf(index) + std::to_string(kFirstHost))) return prefixOf(index);
  }
  giveUp("no free block of loopback addresses");
}

}  // namespace

std::string address(int host) {
  static const std::string prefix = reserveBlock();
  if (host < kFirstHost || host > kLastHost) giveUp("host number out of range 1 to 254");
  return prefix + std::to_string(host);
}

}  // namespace loopback
