// The dialog tests pin the windows' Japanese texts, which a Japanese or a
// C/POSIX desktop gets: they run in the C locale whatever the caller's
// desktop language, and tests of another language set it themselves.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

namespace {

class CLocaleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qunsetenv("VELTRANE_LANG");
    qputenv("LANG", "C");
  }
};

::testing::Environment* const cLocaleEnvironment = ::testing::AddGlobalTestEnvironment(new CLocaleEnvironment);

}  // namespace
