// Opening the TCP link: a reader that never completes the handshake gives up
// within the connect bound instead of the system's two-minute SYN retries,
// every failed open says why in words, and a signal during the connect's
// wait or a response wait does not fail it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "common/loopback_block.h"
#include "link/reader_connection.h"
#include "link/tcp_link.h"
#include "llrp/type_numbers.h"
#include "llrp_bytes.h"
#include "scripted_peer.h"

namespace {

namespace msg = llrp::msg;
using namespace std::chrono_literals;

// A listener on the LLRP port whose accept queue is full and never emptied:
// the kernel then drops every further SYN, as a reader behind a filter does.
class FullBacklogListener {
public:
  explicit FullBacklogListener(const std::string& address) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(kLlrpPort);
    inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof(where)) != 0 || ::listen(listener_, 0) != 0)
      return;
    // Two completed handshakes fill a queue of backlog 0; a third is left half open.
    for (int i = 0; i < 3; ++i) {
      const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      ::connect(filler, reinterpret_cast<sockaddr*>(&where), sizeof(where));
      fillers_.push_back(filler);
    }
    ready_ = true;
  }
  ~FullBacklogListener() {
    for (int filler : fillers_) ::close(filler);
    if (listener_ >= 0) ::close(listener_);
  }
  bool ready() const { return ready_; }
  // Takes every completed connection off the queue, making room for the
  // next handshake (a client retries its SYN after 1 s, 3 s, 7 s...).
  void acceptWaiting() {
    for (;;) {
      pollfd waiting{listener_, POLLIN, 0};
      if (::poll(&waiting, 1, 0) <= 0) return;
      const int accepted = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (accepted < 0) return;
      fillers_.push_back(accepted);
    }
  }

private:
  int listener_ = -1;
  std::vector<int> fillers_;
  bool ready_ = false;
};

class TcpConnect : public ::testing::Test {
protected:
  std::unique_ptr<llrp::TypeRegistry> registry = llrp::TypeRegistry::createCore();
  CReaderConnection connection{registry.get()};
};

TEST_F(TcpConnect, AReaderThatNeverCompletesTheHandshakeFailsWithinTheConnectBound) {
  const std::string address = loopback::address(200);
  FullBacklogListener reader(address);
  ASSERT_TRUE(reader.ready());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(connection.openTcp(address), -4);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(connection.openFailure(), "timed out");
  EXPECT_EQ(connection.connectionType(), 0);
  // The bound is 20 s; the system alone would retry for about two minutes.
  // Halfway to a bound of 50 s leaves a loaded machine 15 s of slack.
  EXPECT_LT(took, 35s);
}

struct OpenFailureCase {
  std::string host;
  int result;
  const char* words;
};

class OpenFailureWords : public TcpConnect, public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpenFailureWords, AFailedOpenSaysWhyInWords) {
  EXPECT_EQ(connection.openTcp(GetParam().host), GetParam().result);
  EXPECT_EQ(connection.openFailure(), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    TcpConnect, OpenFailureWords,
    ::testing::Values(OpenFailureCase{loopback::address(201), -4, "connection refused"},  // nothing listens there
                      OpenFailureCase{"no-such-host.invalid", -1, "name not found"}));

TEST_F(TcpConnect, ASecondOpenIsRefusedAndSaysSo) {
  ScriptedPeer peer(loopback::address(202));
  ASSERT_EQ(connection.openTcp(peer.address()), 0);
  EXPECT_EQ(connection.openFailure(), "");
  EXPECT_EQ(connection.openTcp(peer.address()), -1);
  EXPECT_EQ(connection.openFailure(), "a link is already open");
}

extern "C" void ignoreSignal(int) {}

// Signals while the connect waits for the handshake do not fail it: the
// reader's queue is full until the signals have begun, so the connect is
// still waiting when they come, and it completes once there is room.
TEST_F(TcpConnect, SignalsDuringTheConnectWaitDoNotFailTheOpen) {
  // No SA_RESTART: every signal interrupts the wait.
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = ignoreSignal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  const std::string address = loopback::address(220);
  FullBacklogListener reader(address);
  ASSERT_TRUE(reader.ready());
  std::atomic<bool> opened{false};
  const pthread_t opener = pthread_self();
  std::thread interrupter([&] {
    for (int i = 0; !opened && i < 600; ++i) {
      pthread_kill(opener, SIGUSR1);
      std::this_thread::sleep_for(50ms);
      if (i >= 10) reader.acceptWaiting();
    }
  });
  const int result = connection.openTcp(address);
  opened = true;
  interrupter.join();
  sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_EQ(result, 0) << connection.openFailure();
  EXPECT_EQ(connection.connectionType(), 1);
}

TEST_F(TcpConnect, SignalsDuringAResponseWaitDoNotFailTheExchange) {
  // No SA_RESTART: every signal interrupts the wait for the response.
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = ignoreSignal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  ScriptedPeer peer(loopback::address(203));
  ASSERT_EQ(connection.openTcp(peer.address()), 0);
  ASSERT_TRUE(peer.accept());
  std::atomic<bool> answered{false};
  const pthread_t waiter = pthread_self();
  std::thread reader([&] {
    peer.receive(14);  // the DELETE_ROSPEC request
    // Interrupt the waiting thread again and again before answering.
    for (int i = 0; i < 20; ++i) {
      pthread_kill(waiter, SIGUSR1);
      std::this_thread::sleep_for(50ms);
    }
    peer.send(llrpbytes::withStatus(msg::DELETE_ROSPEC_RESPONSE, 102));
    answered = true;
  });

  std::unique_ptr<llrp::Message> request = llrp::Message::create(*registry, msg::DELETE_ROSPEC, 102);
  request->set("ROSpecID", 0);
  llrp::ErrorDetails failure;
  std::unique_ptr<llrp::Message> response = connection.transact(*request, &failure);
  reader.join();
  sigaction(SIGUSR1, &previous, nullptr);

  ASSERT_NE(response, nullptr) << (failure.whatText ? failure.whatText : "");
  EXPECT_EQ(response->typeNumber(), msg::DELETE_ROSPEC_RESPONSE);
  EXPECT_TRUE(answered);
}

}  // namespace
