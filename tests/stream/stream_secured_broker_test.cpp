// veltrane-cli stream into a Mosquitto that speaks only TLS (certificates
// made by openssl here, for 127.0.0.1) and lets in only the users of its
// password file (made by mosquitto_passwd): the reads arrive with the right
// credentials; a wrong password, a CA that did not sign the broker's
// certificate and a password file others can read each end the run at once
// with exit 1 and the reason.
#include <filesystem>
#include <fstream>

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

// broker.crt for 127.0.0.1, signed by the CA "ca", and broker.key.
bool makeBrokerCertificate(const fs::path& folder) {
  std::ofstream(folder / "broker.ext") << "subjectAltName=IP:127.0.0.1\n";
  return run(OPENSSL_PROGRAM_PATH,
             {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
              "broker.key", "-out", "broker.csr", "-subj", "/CN=127.0.0.1"},
             folder) == 0 &&
         run(OPENSSL_PROGRAM_PATH,
             {"x509", "-req", "-in", "broker.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-out",
              "broker.crt", "-days", "2", "-extfile", "broker.ext"},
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

  void startSecuredReaderBrokerAndSubscriber(const std::string& simulatorAddress) {
    ASSERT_NO_FATAL_FAILURE(startSimulator(simulatorAddress));
    const fs::path folder = brokerFolder.path();
    broker = std::make_unique<mqtttest::MqttBroker>(
        folder, mqtttest::BrokerSecurity{folder / "broker.crt", folder / "broker.key", folder / "passwords"});
    ASSERT_TRUE(broker->start()) << broker->output();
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
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class SecuredBrokerRefusal : public SecuredBroker, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SecuredBrokerRefusal, EndsTheRunAtOnceWithExit1AndTheReason) {
  ASSERT_NO_FATAL_FAILURE(startSecuredReaderBrokerAndSubscriber(loopback::address(21)));
  const RefusalCase& c = GetParam();
  const std::string passwordFile = writePasswordFile("tried-password", c.password, c.permissions);
  startStream(securedArguments(c.caName, passwordFile));
  // No retry loop: the run ends by itself, long before any --seconds.
  EXPECT_EQ(stream->waitAtMost(kGenerous), 1) << streamErrors();
  EXPECT_NE(streamErrors().find(c.reason), std::string::npos) << streamErrors();
  EXPECT_TRUE(subscriber->payloadsOn(readsTopic()).empty());
}

constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

INSTANTIATE_TEST_SUITE_P(
    Cases, SecuredBrokerRefusal,
    ::testing::Values(
        RefusalCase{"WrongPassword", "ca", "wrong horse", kOwnerOnly, "refused the connection"},
        RefusalCase{"WrongCa", "stranger-ca", kPassword, kOwnerOnly, "TLS failed"},
        RefusalCase{"PasswordFileOthersRead", "ca", kPassword, kOwnerOnly | fs::perms::others_read,
                    "can be read by its group or others"},
        RefusalCase{"PasswordFileGroupReads", "ca", kPassword, kOwnerOnly | fs::perms::group_read,
                    "can be read by its group or others"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace streamtest
