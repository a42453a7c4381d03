// The per-process loopback block: a random 127.A.B.0/24 (A from 1 to 254, so
// never 127.0.x.x, where other software listens), reserved by a lock on one
// byte of a lock file in /tmp that every test process shares, and taken only
// when its first host can listen at the LLRP port. The lock is an open file
// description lock: the kernel releases it when the process ends, however it
// ends, so a crashed run leaves nothing reserved.
#include "common/loopback_block.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace loopback {
namespace {

constexpr const char* kLockFilePath = "/tmp/veltrane-test-loopback.lock";
constexpr uint16_t kLlrpPort = 5084;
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

// The shared lock file, created readable and writable for every user: CI
// runs as root and some tests run as nobody. An existing file is opened
// without O_CREAT, which /tmp's protection of other users' files refuses.
int openLockFile() {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = ::open(kLockFilePath, O_RDWR | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = ::open(kLockFilePath, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::fchmod(fd, 0666);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool lockByte(int fd, int index) {
  struct flock byte {};
  byte.l_type = F_WRLCK;
  byte.l_whence = SEEK_SET;
  byte.l_start = index;
  byte.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &byte) == 0;
}

// Something outside this scheme (an older test binary, another program) may
// listen in the block: its first host must be free at the LLRP port.
bool canListenAt(const std::string& host) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(kLlrpPort);
  const bool free = ::inet_pton(AF_INET, host.c_str(), &where.sin_addr) == 1 &&
                    ::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0 && ::listen(fd, 1) == 0;
  ::close(fd);
  return free;
}

std::string prefixOf(int index) {
  return "127." + std::to_string(kFirstA + index / 256) + "." + std::to_string(index % 256) + ".";
}

// "127.A.B." of the block this process holds; the lock file stays open (and
// the block reserved) until the process ends.
std::string reserveBlock() {
  const int fd = openLockFile();
  if (fd < 0) giveUp(std::string("cannot open ") + kLockFilePath);
  std::random_device entropy;
  std::uniform_int_distribution<int> anyBlock(0, kBlockCount - 1);
  std::seed_seq seed{static_cast<int>(entropy()), static_cast<int>(::getpid())};
  std::mt19937 random(seed);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const int index = anyBlock(random);
    if (!lockByte(fd, index)) continue;
    const std::string prefix = prefixOf(index);
    // A block found busy stays locked, so that this process does not try it again.
    if (canListenAt(prefix + std::to_string(kFirstHost))) return prefix;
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
