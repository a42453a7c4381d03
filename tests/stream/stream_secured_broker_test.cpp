// veltrane-cli stream into a Mosquitto that speaks only TLS (certificates
// made by openssl here, for 127.0.0.1) and lets in only the users of its
// password file (made by mosquitto_passwd): the reads arrive with the right
// credentials; a refusal of who we are, and a broker certificate that does
// not verify or does not name the broker, each end the run at once with
// exit 3 and the reason; a password file that cannot be used is a usage
// error (exit 2).
#include <filesystem>
#include <fstream>
#include <functional>

#include "common/loopback_block.h"
#include "stream_fixture.h"

namespace streamtest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUser = "site-a";
constexpr const char* kPassword = "correct horse";

// Runs a program in folder; its exit status.
int run(const std::string& program, const std::vector<std::string>& arguments, const fs::path& folder) {
  testtools::Subprocess process(program, arguments, folder);
  return process.waitAtMost(kGenerous);
}

// A CA of its own: NAME.crt and NAME.key in folder.
bool makeCa(const fs::path& folder, const std::string& name) {
  return run(OPENSSL_PROGRAM_PATH,
             {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
              name + ".key", "-out", name + ".crt", "-days", "2", "-subj", "/CN=" + name},
             folder) == 0;
}

// NAME.crt with this common name and these extensions (none: empty),
// valid for days (below 0: expired), signed by the CA "ca", and NAME.key.
bool makeBrokerCertificate(const fs::path& folder, const std::string& name = "broker",
                           const std::string& extensions = "subjectAltName=IP:127.0.0.1", int days = 2,
                           const std::string& commonName = "127.0.0.1") {
  std::vector<std::string> sign = {"x509", "-req", "-in", name + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                                   "-CAcreateserial", "-out", name + ".crt", "-days", std::to_string(days)};
  if (!extensions.empty()) {
    std::ofstream(folder / (name + ".ext")) << extensions << "\n";
    sign.insert(sign.end(), {"-extfile", name + ".ext"});
  }
  return run(OPENSSL_PROGRAM_PATH,
             {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
              name + ".key", "-out", name + ".csr", "-subj", "/CN=" + commonName},
             folder) == 0 &&
         run(OPENSSL_PROGRAM_PATH, sign, folder) == 0;
}

// NAME.crt for 127.0.0.1 signed by the CA "ca", valid only from 2099 on
// (openssl ca, as x509 cannot set the start), and NAME.key.
bool makeNotYetValidCertificate(const fs::path& folder, const std::string& name) {
  std::ofstream(folder / "index.txt");
  std::ofstream(folder / "serial") << "01\n";
  std::ofstream(folder / "own-ca.cnf") << "[ca]\ndefault_ca=own\n[own]\ndatabase=index.txt\nnew_certs_dir=.\n"
                                          "serial=serial\npolicy=any\ndefault_md=sha256\n[any]\ncommonName=supplied\n";
  std::ofstream(folder / (name + ".ext")) << "subjectAltName=IP:127.0.0.1\n";
  return run(OPENSSL_PROGRAM_PATH,
             {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
              name + ".key", "-out", name + ".csr", "-subj", "/CN=127.0.0.1"},
             folder) == 0 &&
         run(OPENSSL_PROGRAM_PATH,
             {"ca", "-config", "own-ca.cnf", "-batch", "-notext", "-cert", "ca.crt", "-keyfile", "ca.key", "-in",
              name + ".csr", "-out", name + ".crt", "-startdate", "20990101000000Z", "-enddate", "20991231000000Z",
              "-extfile", name + ".ext"},
             folder) == 0;
}

// NAME.crt signed by itself, for 127.0.0.1, and NAME.key.
bool makeSelfSignedCertificate(const fs::path& folder, const std::string& name) {
  return run(OPENSSL_PROGRAM_PATH,
             {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
              name + ".key", "-out", name + ".crt", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
              "subjectAltName=IP:127.0.0.1"},
             folder) == 0;
}

class SecuredBroker : public StreamFixture {
protected:
  void SetUp() override {
    const fs::path folder = brokerFolder.path();
    ASSERT_TRUE(makeCa(folder, "ca"));
    ASSERT_TRUE(makeCa(folder, "stranger-ca"));
    ASSERT_TRUE(makeBrokerCertificate(folder));
    ASSERT_EQ(run(MOSQUITTO_PASSWD_PATH, {"-c", "-b", "passwords", kUser, kPassword}, folder), 0);
    writePasswordFile("password", kPassword, fs::perms::owner_read | fs::perms::owner_write);
  }

  // The stream's password file, with these permissions.
  std::string writePasswordFile(const std::string& name, const std::string& password, fs::perms permissions) {
    const fs::path file = fs::path(streamFolder.path()) / name;
    std::ofstream(file) << password << "\n";
    fs::permissions(file, permissions);
    return file.string();
  }

  // The broker with NAME.crt; a subscriber only where it can get in.
  void startSecuredReaderBrokerAndSubscriber(const std::string& simulatorAddress, const std::string& name = "broker",
                                             const std::string& moreConfiguration = "") {
    ASSERT_NO_FATAL_FAILURE(startSimulator(simulatorAddress));
    const fs::path folder = brokerFolder.path();
    std::string configuration = moreConfiguration;
    if (const size_t at = configuration.find("CA_FILE"); at != std::string::npos)
      configuration.replace(at, 7, (folder / "ca.crt").string());
    broker = std::make_unique<mqtttest::MqttBroker>(
        folder, mqtttest::BrokerSecurity{folder / (name + ".crt"), folder / (name + ".key"), folder / "passwords",
                                         configuration});
    ASSERT_TRUE(broker->start()) << broker->output();
    if (name != "broker" || !moreConfiguration.empty()) return;
    subscriber = std::make_unique<mqtttest::MqttSubscriber>(
        broker->port(), "veltrane/" + address + "/#", "secured-subscriber", mqtttest::MqttSubscriber::Sink{},
        mqtttest::SubscriberLogin{(folder / "ca.crt").string(), kUser, kPassword});
    ASSERT_TRUE(subscriber->waitUntilSubscribed(kGenerous)) << broker->output();
  }

  std::vector<std::string> securedArguments(const std::string& caName, const std::string& passwordFile) {
    return {"--mqtt-ca", (fs::path(brokerFolder.path()) / (caName + ".crt")).string(), "--mqtt-user", kUser,
            "--mqtt-password-file", passwordFile};
  }
};

TEST_F(SecuredBroker, ReadsArriveOverTlsWithTheRightPassword) {
  ASSERT_NO_FATAL_FAILURE(startSecuredReaderBrokerAndSubscriber(loopback::address(20)));
  startStream(securedArguments("ca", (fs::path(streamFolder.path()) / "password").string()));
  ASSERT_TRUE(waitForStates({"online"})) << streamErrors();
  ASSERT_TRUE(waitForReadCount(20)) << streamErrors();

  EXPECT_EQ(stopStream(), 0) << streamErrors();
  const size_t sent = sentReadCount();
  ASSERT_TRUE(waitForSeqs(sent)) << streamErrors();
  EXPECT_TRUE(waitForStates({"online", "offline"}));
}

struct RefusalCase {
  const char* name;
  const char* caName;
  const char* password;
  fs::perms permissions;
  const char* reason;  // in standard error
  int exitStatus = 3;
  // The broker's certificate: made by the case, or the good one.
  std::function<bool(const fs::path& folder)> makeCertificate;
  const char* certificate = "broker";
  const char* moreConfiguration = "";
  bool dialledByName = false;  // --mqtt localhost:PORT rather than the address
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class SecuredBrokerRefusal : public SecuredBroker, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SecuredBrokerRefusal, EndsTheRunAtOnceWithItsExitStatusAndTheReason) {
  const RefusalCase& c = GetParam();
  if (c.makeCertificate) ASSERT_TRUE(c.makeCertificate(brokerFolder.path()));
  ASSERT_NO_FATAL_FAILURE(startSecuredReaderBrokerAndSubscriber(loopback::address(21), c.certificate,
                                                                c.moreConfiguration));
  const std::string passwordFile = writePasswordFile("tried-password", c.password, c.permissions);
  std::vector<std::string> arguments = securedArguments(c.caName, passwordFile);
  if (c.dialledByName) arguments.insert(arguments.end(), {"--mqtt", "localhost:" + std::to_string(broker->port())});
  startStream(arguments);
  // No retry loop: the run ends by itself, long before any --seconds.
  EXPECT_EQ(stream->waitAtMost(kGenerous), c.exitStatus) << streamErrors();
  EXPECT_NE(streamErrors().find(c.reason), std::string::npos) << streamErrors();
  if (subscriber) EXPECT_TRUE(subscriber->payloadsOn(readsTopic()).empty());
}

constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

// A broker certificate signed by the CA for this subjectAltName (none: empty).
std::function<bool(const fs::path&)> certificateNaming(const char* name, const char* extensions, int days = 2,
                                                       const char* commonName = "127.0.0.1") {
  return [=](const fs::path& folder) { return makeBrokerCertificate(folder, name, extensions, days, commonName); };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecuredBrokerRefusal,
    ::testing::Values(
        RefusalCase{"WrongPassword", "ca", "wrong horse", kOwnerOnly, "refused the connection"},
        RefusalCase{"UnknownCa", "stranger-ca", kPassword, kOwnerOnly, "unable to get local issuer certificate"},
        RefusalCase{"AnotherName", "ca", kPassword, kOwnerOnly, "hostname mismatch", 3,
                    certificateNaming("other-name", "subjectAltName=DNS:broker.example.net"), "other-name", "", true},
        RefusalCase{"AnotherIp", "ca", kPassword, kOwnerOnly, "IP address mismatch", 3,
                    certificateNaming("other-ip", "subjectAltName=IP:127.0.0.2"), "other-ip"},
        // The name only in the common name: taken by OpenSSL unless told not to.
        RefusalCase{"CommonNameOnly", "ca", kPassword, kOwnerOnly, "hostname mismatch", 3,
                    certificateNaming("cn-only", "", 2, "localhost"), "cn-only", "", true},
        RefusalCase{"Expired", "ca", kPassword, kOwnerOnly, "certificate has expired", 3,
                    certificateNaming("expired", "subjectAltName=IP:127.0.0.1", -1), "expired"},
        RefusalCase{"NotYetValid", "ca", kPassword, kOwnerOnly, "certificate is not yet valid", 3,
                    [](const fs::path& folder) { return makeNotYetValidCertificate(folder, "not-yet-valid"); },
                    "not-yet-valid"},
        RefusalCase{"SelfSigned", "ca", kPassword, kOwnerOnly, "self-signed certificate", 3,
                    [](const fs::path& folder) { return makeSelfSignedCertificate(folder, "self-signed"); },
                    "self-signed"},
        RefusalCase{"ClientCertificateMissing", "ca", kPassword, kOwnerOnly, "certificate required", 3, {}, "broker",
                    "require_certificate true\ncafile CA_FILE\n"},
        RefusalCase{"PasswordFileOthersRead", "ca", kPassword, kOwnerOnly | fs::perms::others_read,
                    "can be read by its group or others", 2},
        RefusalCase{"PasswordFileGroupReads", "ca", kPassword, kOwnerOnly | fs::perms::group_read,
                    "can be read by its group or others", 2},
        RefusalCase{"PasswordFileEmpty", "ca", "", kOwnerOnly, "gives no password", 2}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace streamtest
