// Test support: a home folder of the test's own, with an empty Documents
// folder, for as long as it lives. The file dialog lists what it opens on
// (and reads files to tell their type), so it gets a folder with nothing
// of the machine's in it.
#pragma once

#include "common/temporary_folder.h"

#include <QByteArray>
#include <QtGlobal>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace dialogtest {

class ScopedHome {
 public:
  ScopedHome() {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) saved_.emplace_back(name, qgetenv(name));
    std::filesystem::create_directory(folder_.file("Documents"));
    qputenv("HOME", QByteArray::fromStdString(folder_.path()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(folder_.file(".config")));
  }
  ~ScopedHome() {
    for (const auto& [name, value] : saved_) {
      if (value.isNull()) qunsetenv(name);
      else qputenv(name, value);
    }
  }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

  std::string documents() const { return folder_.file("Documents"); }

 private:
  TemporaryFolder folder_;
  std::vector<std::pair<const char*, QByteArray>> saved_;
};

}  // namespace dialogtest
