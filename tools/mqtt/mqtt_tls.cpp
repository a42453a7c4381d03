// TLS over OpenSSL. OpenSSL reads and writes through a BIO of ours over the
// socket unit, so that a send to a broker that has gone fails instead of
// raising SIGPIPE.
#include "mqtt/mqtt_channel.h"
#include "mqtt/mqtt_client.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>

namespace mqtt {
namespace {

constexpr int kHandshakeWaitStepMs = 100;  // how often a handshake looks for a stop

// OpenSSL's first queued error in words, or otherwise; empties the queue.
std::string tlsErrorText(const std::string& otherwise) {
  // Takes the oldest error, then drops the rest so that they cannot be blamed on a later call.
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return otherwise;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// Whether OpenSSL's first queued error is the broker's alert that it will
// not take us: our certificate missing, bad, expired, of an unknown CA, or
// access denied. Under TLS 1.3 it comes after the handshake, on a read.
bool refusesUs(unsigned long code) {
  // Reason numbers are unique only within one OpenSSL library, so the library is compared first.
  if (ERR_GET_LIB(code) != ERR_LIB_SSL) return false;
  switch (ERR_GET_REASON(code)) {
    case SSL_R_TLSV13_ALERT_CERTIFICATE_REQUIRED:
    case SSL_R_SSLV3_ALERT_BAD_CERTIFICATE:
    case SSL_R_SSLV3_ALERT_UNSUPPORTED_CERTIFICATE:
    case SSL_R_SSLV3_ALERT_CERTIFICATE_REVOKED:
    case SSL_R_SSLV3_ALERT_CERTIFICATE_EXPIRED:
    case SSL_R_SSLV3_ALERT_CERTIFICATE_UNKNOWN:
    case SSL_R_TLSV1_ALERT_UNKNOWN_CA:
    case SSL_R_TLSV1_ALERT_ACCESS_DENIED:
    case SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE:
      return true;
    default:
      return false;
  }
}

// The BIO's data pointer holds the socket value itself, not the address of one; TlsContext::open
// stores it with the matching cast.
tcpsocket::Socket socketOf(BIO* bio) { return reinterpret_cast<tcpsocket::Socket>(BIO_get_data(bio)); }

int bioWrite(BIO* bio, const char* bytes, int size) {
  // A retry flag left from an earlier call would make OpenSSL take a real failure for a wait.
  BIO_clear_retry_flags(bio);
  const long sent = tcpsocket::sendSome(socketOf(bio), reinterpret_cast<const uint8_t*>(bytes),
                                        static_cast<size_t>(size));
  // With the flag, -1 reaches settle as SSL_ERROR_WANT_WRITE; without it, as a failed connection.
  // A short count is fine, as OpenSSL sends the rest itself.
  if (sent == 0) BIO_set_retry_write(bio);
  return sent <= 0 ? -1 : static_cast<int>(sent);
}

int bioRead(BIO* bio, char* bytes, int size) {
  BIO_clear_retry_flags(bio);
  const long got = tcpsocket::receiveSome(socketOf(bio), reinterpret_cast<uint8_t*>(bytes), static_cast<size_t>(size));
  if (got == tcpsocket::kNothingYet) {
    BIO_set_retry_read(bio);
    return -1;
  }
  // Anything but kNothingYet goes on without a retry flag, so 0 or a negative result ends the
  // connection.
  return static_cast<int>(got);
}

// OpenSSL flushes during the handshake and fails if that is refused. Nothing is buffered here, so
// a flush has succeeded already; other commands answer 0, for unsupported.
long bioControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int bioCreate(BIO* bio) {
  // OpenSSL refuses to read or write through a BIO not marked as initialised. No destroy callback
  // is set, so freeing the BIO leaves the socket open.
  BIO_set_init(bio, 1);
  return 1;
}

BIO_METHOD* socketBioMethod() {
  // Built once, on first use, and shared by all connections for the life of the process. A failure
  // stays null, which TlsContext::create checks before any connection is made.
  static BIO_METHOD* const method = [] {
    BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "veltrane socket");
    if (made) {
      BIO_meth_set_write(made, bioWrite);
      BIO_meth_set_read(made, bioRead);
      BIO_meth_set_ctrl(made, bioControl);
      BIO_meth_set_create(made, bioCreate);
    }
    return made;
  }();
  return method;
}

class TlsChannel : public Channel {
public:
  TlsChannel(tcpsocket::Socket socket, SSL* ssl) : Channel(socket), ssl_(ssl) {}
  // Frees the BIO along with the SSL object, which owns it since SSL_set_bio.
  ~TlsChannel() override { SSL_free(ssl_); }

  long write(const char* bytes, size_t size) override {
    // SSL_get_error, called in settle, also looks at this thread's error queue: an old entry would
    // turn a plain wait into a failure.
    ERR_clear_error();
    const int written = SSL_write(ssl_, bytes, static_cast<int>(size));
    return written > 0 ? written : settle(written);
  }
  long read(char* bytes, size_t size) override {
    ERR_clear_error();
    const int got = SSL_read(ssl_, bytes, static_cast<int>(size));
    return got > 0 ? got : settle(got);
  }
  // TLS may have to send in order to go on reading, so room in the socket can matter with no
  // output waiting.
  bool wantsRoom(bool outputWaiting) const override { return outputWaiting || wantsRoom_; }
  // Bytes already decrypted inside OpenSSL no longer show on the socket; a caller that only waited
  // for traffic could leave them lying.
  bool holdsInput() const override { return SSL_pending(ssl_) > 0; }

private:
  // What a call that moved no byte means: 0 to wait, -1 when the connection is over.
  long settle(int result) {
    switch (SSL_get_error(ssl_, result)) {
      case SSL_ERROR_WANT_READ:
        wantsRoom_ = false;
        return 0;
      case SSL_ERROR_WANT_WRITE:
        wantsRoom_ = true;
        return 0;
      case SSL_ERROR_ZERO_RETURN:
        failure_ = "the broker closed the connection";
        return -1;
      case SSL_ERROR_SYSCALL:
        // OpenSSL's own queued error comes first; the other words serve only when the queue is
        // empty.
        failure_ = tlsErrorText(result == 0 ? "the broker closed the connection" : connectionFailure());
        return -1;
      default:
        // Must come before tlsErrorText, which empties the queue that this peeks at.
        refusedUs_ = refusesUs(ERR_peek_error());
        failure_ = tlsErrorText("TLS failed");
        return -1;
    }
  }

  SSL* ssl_;
  bool wantsRoom_ = false;
};

}  // namespace

bool tlsAvailable() { return true; }

std::unique_ptr<TlsContext> TlsContext::create(const std::string& caFile, const std::string& certFile,
                                               const std::string& keyFile, std::string& error) {
  ERR_clear_error();
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (!context || !socketBioMethod()) {
    error = "cannot set up TLS: " + tlsErrorText("out of memory");
    SSL_CTX_free(context);
    return nullptr;
  }
  // From here made owns the context, so the early returns below free it through the destructor.
  std::unique_ptr<TlsContext> made(new TlsContext(context));
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  // Makes a client handshake fail when the broker's certificate does not verify; with no callback,
  // OpenSSL's verdict stands.
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  // Partial writes let SSL_write return once some records are out. A moving buffer lets a write be
  // retried from another address, as when the output string has grown, where OpenSSL would
  // otherwise report a bad retry.
  SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // Only this file's CAs are loaded, not the system's store.
  if (SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr) != 1) {
    error = "cannot set up TLS with " + caFile + ": " + tlsErrorText("the CA file cannot be read");
    return nullptr;
  }
  if (!certFile.empty()) {
    // One PEM file can hold both: with keyFile empty, the key is read from certFile.
    const std::string& key = keyFile.empty() ? certFile : keyFile;
    if (SSL_CTX_use_certificate_chain_file(context, certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(context) != 1) {
      error = "cannot use the client certificate " + certFile + " with the key " + key + ": " +
              tlsErrorText("they cannot be read");
      return nullptr;
    }
  }
  return made;
}

TlsContext::~TlsContext() { SSL_CTX_free(context_); }

// Runs the handshake to its end, a stop or the deadline. On Done the channel owns the SSL object;
// on every other path it is freed here, and the socket is left open. Failed may be retried, while
// Untrusted means that trying again would not help.
TlsContext::Handshake TlsContext::open(tcpsocket::Socket socket, const std::string& host, int timeoutMs,
                                       const std::function<bool()>& stopped, std::unique_ptr<Channel>& channel,
                                       std::string& failure) {
  ERR_clear_error();
  SSL* ssl = SSL_new(context_);
  BIO* bio = ssl ? BIO_new(socketBioMethod()) : nullptr;
  if (!bio) {
    failure = "cannot set up TLS: " + tlsErrorText("out of memory");
    SSL_free(ssl);
    return Handshake::Failed;
  }
  BIO_set_data(bio, reinterpret_cast<void*>(socket));
  // One BIO serves both directions, and the SSL object now owns it, so SSL_free alone cleans up
  // from here on.
  SSL_set_bio(ssl, bio, bio);
  // The broker's certificate must name the address or the host name given,
  // in its subjectAltName: a common name alone is not taken, as browsers do.
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
  // Parsing host as an IP address is tried first and succeeds only for a literal one. Otherwise
  // host is a name: it is set for the certificate check and also sent as SNI, which does not carry
  // IP addresses.
  if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1 &&
      (SSL_set1_host(ssl, host.c_str()) != 1 || SSL_set_tlsext_host_name(ssl, host.c_str()) != 1)) {
    failure = "cannot check the broker's certificate for the name " + host + ": " + tlsErrorText("not a host name");
    SSL_free(ssl);
    return Handshake::Untrusted;
  }
  // One deadline for the whole handshake, so a broker that sends a little at a time cannot extend
  // it.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    ERR_clear_error();
    const int result = SSL_connect(ssl);
    if (result == 1) {
      channel = std::make_unique<TlsChannel>(socket, ssl);
      return Handshake::Done;
    }
    // Must directly follow SSL_connect, as it reads the state and error queue that call left.
    const int error = SSL_get_error(ssl, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      if (stopped()) {
        failure = "stopped during the TLS handshake";
      } else if (std::chrono::steady_clock::now() >= giveUp) {
        failure = "the TLS handshake timed out";
      } else {
        tcpsocket::Traffic traffic;
        // No wake socket is passed, so stopped() is asked at least about every 100 ms. The wait is
        // not shortened to the deadline: with a timeout of 250 ms and a silent broker, the checks
        // fall near 0, 100, 200 and 300 ms, and the last gives up.
        tcpsocket::waitForTraffic(socket, error == SSL_ERROR_WANT_WRITE, tcpsocket::kNoSocket, traffic,
                                  kHandshakeWaitStepMs);
        continue;
      }
      SSL_free(ssl);
      return Handshake::Failed;
    }
    Handshake outcome = Handshake::Failed;
    // Asked before the error kind, because a failed verification is also an SSL_ERROR_SSL and this
    // gives the precise reason. It stays X509_V_OK when no certificate was presented, so other
    // failures fall through.
    if (const long verified = SSL_get_verify_result(ssl); verified != X509_V_OK) {
      failure = std::string("certificate verify failed: ") + X509_verify_cert_error_string(verified);
      ERR_clear_error();
      outcome = Handshake::Untrusted;
    } else if (error == SSL_ERROR_SSL) {
      // An alert from the broker, or bytes that are no TLS.
      failure = tlsErrorText("TLS failed");
      outcome = Handshake::Untrusted;
    } else {
      // The transport failed rather than TLS, so the outcome stays Failed.
      failure = tlsErrorText(result == 0 ? "the broker closed the connection during the TLS handshake"
                                         : connectionFailure());
    }
    SSL_free(ssl);
    return outcome;
  }
}

}  // namespace mqtt
