// Saving Veltrane.ini wherever it lives: through symbolic links (the link
// stays), in a read-only folder beside a writable file (in place), with its
// other hard links and its owner kept, writes that fail part-way, which
// leave the old file whole, and reads that never see an update in place half
// done. Permission cases run in a child process as the
// user nobody when the tests run as root (see unprivileged_child.h).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "common/temporary_folder.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"
#include "settings/whole_file.h"
#include "unprivileged_child.h"

namespace {

using namespace settings;
using testsupport::handOver;
using testsupport::runInChild;

namespace fs = std::filesystem;

std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

ino_t inodeOf(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// The program's folder for a step that runs in the child: handed over to the
// child's user, read-only if the case asks, and writable again at the end so
// that the temporary folder can be removed by an unprivileged user too.
class ProgramFolder {
public:
  explicit ProgramFolder(std::string path) : path_(std::move(path)) { fs::create_directory(path_); }
  ~ProgramFolder() { ::chmod(path_.c_str(), 0755); }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  // The folder and its files become the child's.
  void handOver() const {
    for (const auto& entry : fs::directory_iterator(path_)) testsupport::handOver(entry.path().string());
    testsupport::handOver(path_);
  }
  void makeReadOnly() const { ::chmod(path_.c_str(), 0555); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

struct LinkCase {
  const char* name;
  // Makes Veltrane.ini in `links` lead to `target` in `files`.
  void (*link)(const std::string& links, const std::string& files);
  bool targetExists;
};

const LinkCase kLinkCases[] = {
    {"AbsoluteLink", [](const std::string& links, const std::string& files) {
       fs::create_symlink(files + "/shared.ini", links + "/Veltrane.ini");
     }, true},
    {"RelativeLink", [](const std::string& links, const std::string&) {
       fs::create_symlink("../files/shared.ini", links + "/Veltrane.ini");
     }, true},
    {"LinkToALink", [](const std::string& links, const std::string& files) {
       fs::create_symlink(files + "/shared.ini", links + "/middle.ini");
       fs::create_symlink("middle.ini", links + "/Veltrane.ini");
     }, true},
    {"LinkToAFileNotMadeYet", [](const std::string& links, const std::string& files) {
       fs::create_symlink(files + "/shared.ini", links + "/Veltrane.ini");
     }, false},
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class SavingThroughALink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(SavingThroughALink, UpdatesTheFileTheLinkNamesAndTheLinkStays) {
  TemporaryFolder folder;
  const std::string links = folder.file("links"), files = folder.file("files");
  fs::create_directory(links);
  fs::create_directory(files);
  const std::string shared = files + "/shared.ini";
  if (GetParam().targetExists) folder.write("files/shared.ini", "[ConnectionConfig]\r\nComPort=1\r\n");
  GetParam().link(links, files);
  const std::string path = links + "/Veltrane.ini";

  EXPECT_TRUE(writeProfileInt(kConnectionConfig, kComPort, 7, path));
  EXPECT_TRUE(fs::is_symlink(path)) << "the link stays a link";
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(shared)));
  EXPECT_EQ(folder.read("files/shared.ini"), GetParam().targetExists ? "[ConnectionConfig]\r\nComPort=7\r\n"
                                                                     : "[ConnectionConfig]\nComPort=7\n");
  EXPECT_EQ(getProfileInt(kConnectionConfig, kComPort, kComPortDefault, path), 7);
  EXPECT_EQ(namesIn(files), std::set<std::string>{"shared.ini"}) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(Links, SavingThroughALink, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SavingSettings, ALinkLoopIsRefusedAndNothingIsWritten) {
  TemporaryFolder folder;
  fs::create_symlink("b.ini", folder.file("a.ini"));
  fs::create_symlink("a.ini", folder.file("b.ini"));
  EXPECT_FALSE(writeProfileInt(kConnectionConfig, kComPort, 7, folder.file("a.ini")));
  EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"a.ini", "b.ini"}));
}

TEST(SavingSettings, InAReadOnlyFolderAWritableFileIsUpdatedInPlace) {
  TemporaryFolder folder;
  handOver(folder.path());
  ProgramFolder readOnly(folder.file("program"));
  const std::string path = readOnly.file("Veltrane.ini");
  folder.write("program/Veltrane.ini", "[ConnectionConfig]\nIPAddr=reader-with-a-long-name.example\n");
  readOnly.handOver();
  readOnly.makeReadOnly();
  const ino_t before = inodeOf(path);

  // A shorter value, then a longer text with a key added.
  EXPECT_EQ(runInChild([&] { return writeProfileString(kConnectionConfig, kIpAddr, "10.0.0.1", path); }), true);
  EXPECT_EQ(folder.read("program/Veltrane.ini"), "[ConnectionConfig]\nIPAddr=10.0.0.1\n");
  EXPECT_EQ(runInChild([&] { return writeProfileInt(kConnectionConfig, kComPort, 12, path); }), true);
  EXPECT_EQ(folder.read("program/Veltrane.ini"), "[ConnectionConfig]\nIPAddr=10.0.0.1\nComPort=12\n");

  EXPECT_EQ(inodeOf(path), before) << "the same file, updated in place";
  EXPECT_EQ(namesIn(readOnly.path()), std::set<std::string>{"Veltrane.ini"});
}

TEST(SavingSettings, AFileWithAnotherHardLinkIsUpdatedUnderBothNames) {
  TemporaryFolder folder;
  folder.write("Veltrane.ini", "[ConnectionConfig]\nComPort=1\n");
  fs::create_hard_link(folder.file("Veltrane.ini"), folder.file("other-build.ini"));
  EXPECT_TRUE(writeProfileInt(kConnectionConfig, kComPort, 9, folder.file("Veltrane.ini")));
  EXPECT_EQ(folder.read("Veltrane.ini"), "[ConnectionConfig]\nComPort=9\n");
  EXPECT_EQ(folder.read("other-build.ini"), "[ConnectionConfig]\nComPort=9\n");
  EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"Veltrane.ini", "other-build.ini"}));
}

TEST(SavingSettings, AFileSharedWithAnotherUserKeepsItsOwner) {
  // Only root can make a file that belongs to another user than the saver.
  if (!testsupport::runningAsRoot()) GTEST_SKIP() << "needs a file of another user";
  TemporaryFolder folder;
  handOver(folder.path());
  folder.write("Veltrane.ini", "[ConnectionConfig]\nComPort=1\n");
  const std::string path = folder.file("Veltrane.ini");
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  EXPECT_EQ(runInChild([&] { return writeProfileInt(kConnectionConfig, kComPort, 3, path); }), true);
  EXPECT_EQ(folder.read("Veltrane.ini"), "[ConnectionConfig]\nComPort=3\n");
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 0u) << "still root's file";
  EXPECT_EQ(status.st_mode & 07777, 0666u);
}

// A write that fails part-way: the child may write no byte at or past
// sizeLimit of any file, as a full disk would stop it there.
struct FailingWriteCase {
  const char* name;
  bool folderWritable;
  size_t newSize;  // the old file holds 1000 bytes
  size_t sizeLimit;
};

const FailingWriteCase kFailingWrites[] = {
    {"LongerTextInAWritableFolder", true, 2000, 500},
    {"ShorterTextInAWritableFolder", true, 800, 500},
    {"LongerTextInAReadOnlyFolder", false, 2000, 500},
    {"LongerTextWithRoomForPartOfItInAReadOnlyFolder", false, 2000, 1500},
    {"ShorterTextInAReadOnlyFolder", false, 800, 500},
};

void PrintTo(const FailingWriteCase& c, std::ostream* out) { *out << c.name; }

class FailingWrite : public ::testing::TestWithParam<FailingWriteCase> {};

std::string textOfSize(const std::string& line, size_t size) {
  std::string text;
  while (text.size() < size) text += line;
  return text.substr(0, size);
}

TEST_P(FailingWrite, LeavesTheOldFileWholeAndNothingElse) {
  const std::string oldText = textOfSize("OldKey=old value\n", 1000);
  const std::string newText = textOfSize("NewKey=new\n", GetParam().newSize);
  TemporaryFolder folder;
  handOver(folder.path());
  ProgramFolder place(folder.file("program"));
  folder.write("program/Veltrane.ini", oldText);
  const std::string path = place.file("Veltrane.ini");
  place.handOver();
  if (!GetParam().folderWritable) place.makeReadOnly();

  EXPECT_EQ(runInChild([&] { return testsupport::limitFileSize(GetParam().sizeLimit) && saveWholeFile(path, newText); }),
            false);
  EXPECT_EQ(folder.read("program/Veltrane.ini"), oldText);
  EXPECT_EQ(namesIn(place.path()), std::set<std::string>{"Veltrane.ini"}) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(Places, FailingWrite, ::testing::ValuesIn(kFailingWrites),
                         [](const auto& info) { return std::string(info.param.name); });

// An update in place writes the file in steps (the new tail, the new head,
// the cut), so a reader that did not wait for the writer's lock would see a
// mix of the two texts. Another program (a forked child here) switches the
// file between a long and a short text, in place as a file with a second
// hard link is always saved, while this one reads it again and again.
TEST(SavingSettings, AReadNeverSeesAnUpdateInPlaceOfAnotherProgramHalfDone) {
  TemporaryFolder folder;
  const std::string path = folder.file("Veltrane.ini");
  const std::string longText = "[Shared]\nKey=" + std::string(3000, 'a') + "\n";
  const std::string shortText = "[Shared]\nKey=" + std::string(1000, 'b') + "\n";
  folder.write("Veltrane.ini", longText);
  fs::create_hard_link(path, folder.file("other-build.ini"));

  constexpr int kUpdates = 40;
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    bool saved = true;
    for (int i = 0; i < kUpdates && saved; ++i) saved = saveWholeFile(path, i % 2 == 0 ? shortText : longText);
    ::_exit(saved ? 0 : 1);
  }
  int reads = 0, torn = 0, status = 0;
  while (::waitpid(writer, &status, WNOHANG) == 0) {
    const std::optional<std::string> text = readWholeFile(path);
    ++reads;
    if (text != longText && text != shortText) ++torn;
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "every update saved";
  EXPECT_EQ(inodeOf(path), inodeOf(folder.file("other-build.ini"))) << "updated in place";
  EXPECT_GT(reads, 0);
  EXPECT_EQ(torn, 0) << "reads that were neither text, of " << reads;
}

}  // namespace
