// The Windows programs carry what Explorer, Task Manager and "Apps & features"
// read from them: a version block with the project's version and the
// program's names in the language its translation entry names, the
// application icon at the sizes it is drawn at, and a manifest that Windows
// accepts as the process's own; the windows' program is a GUI program.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Checks the resources of four built executables without starting them. The fixture maps each
// program as data, and the icon and manifest cases look their resources up in that mapping, while
// the version case and the activation context work from the file's path. A program's name in the
// parameter list also supplies the file names expected in its version block and the suffix of its
// test cases. One further case reads the headers of the windows' program straight from the file
// and searches its manifest.
constexpr WORD kApplicationIconId = 128;
constexpr WORD kManifestId = 1;

struct Program {
  const wchar_t* path;
  const wchar_t* name;
};

// Cuts each wide character down to a char, so only ASCII text comes through unchanged. It serves
// failure messages and test names, not the comparisons.
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// GoogleTest finds this overload by its argument type and prints the program's name for a
// parameter, where it would otherwise dump the bytes of the struct.
void PrintTo(const Program& program, std::ostream* out) { *out << narrow(program.name); }

class ProgramResources : public testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    // Loaded as a data file, the program runs none of its code and its imports are not resolved;
    // the handle is good for finding resources only.
    module_ = LoadLibraryExW(GetParam().path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "cannot open " << narrow(GetParam().path) << ": error " << GetLastError();
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when the assertion in SetUp has failed, so the handle can be
    // null here.
    if (module_ != nullptr) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
};

// An absent version resource and a failed read both give an empty vector, so the caller has one
// condition to test.
std::vector<char> versionBlockOf(const wchar_t* path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  std::vector<char> block(size);
  if (size == 0 || !GetFileVersionInfoW(path, 0, size, block.data())) block.clear();
  return block;
}

std::wstring versionText(DWORD mostSignificant, DWORD leastSignificant) {
  return std::to_wstring(HIWORD(mostSignificant)) + L"." + std::to_wstring(LOWORD(mostSignificant)) + L"." +
         std::to_wstring(HIWORD(leastSignificant)) + L"." + std::to_wstring(LOWORD(leastSignificant));
}

TEST_P(ProgramResources, VersionBlockNamesTheProgramAndTheProjectVersion) {
  std::vector<char> block = versionBlockOf(GetParam().path);
  ASSERT_FALSE(block.empty()) << "no version block, error " << GetLastError();

  // VerQueryValueW hands back pointers into block, not copies, so block has to outlive fixed,
  // translation and the texts read below.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  // The empty wide literal joins with the macro's narrow one and makes the whole literal wide.
  // versionText always writes four numbers, so the macro must have four as well.
  EXPECT_EQ(versionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS), L"" VELTRANE_VERSION);
  EXPECT_EQ(versionText(fixed->dwProductVersionMS, fixed->dwProductVersionLS), L"" VELTRANE_VERSION);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  // Explorer finds the texts through the translation entry.
  struct Translation {
    WORD language;
    WORD codePage;
  }* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                             &length));
  // The entry may list several translations, hence "at least"; the first one is used.
  ASSERT_GE(length, sizeof(Translation));
  wchar_t prefix[64];
  // The string table is named by language and code page, four hexadecimal digits each: 0x0409 and
  // 0x04b0 give \StringFileInfo\040904b0\.
  swprintf(prefix, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language, translation->codePage);

  // InternalName is expected without the last four characters, so "veltrane-cli.exe" gives
  // "veltrane-cli". Each name in the parameter list must therefore end in a four-character
  // extension.
  const std::wstring name = GetParam().name;
  const struct {
    const wchar_t* key;
    std::wstring expected;
  } texts[] = {
      {L"CompanyName", L"Veltrane"},
      {L"ProductName", L"Veltrane"},
      {L"FileVersion", L"" VELTRANE_VERSION},
      {L"ProductVersion", L"" VELTRANE_VERSION},
      {L"LegalCopyright", L"Copyright (C) 2026 Veltrane"},
      {L"OriginalFilename", name},
      {L"InternalName", name.substr(0, name.size() - 4)},
  };
  for (const auto& text : texts) {
    wchar_t* value = nullptr;
    const std::wstring key = prefix + std::wstring(text.key);
    ASSERT_TRUE(VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length))
        << narrow(key);
    EXPECT_EQ(std::wstring(value), text.expected) << narrow(key);
  }
  wchar_t* description = nullptr;
  const std::wstring key = prefix + std::wstring(L"FileDescription");
  ASSERT_TRUE(VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&description), &length));
  // Searching backwards from position 0 can match only at the start, which makes this a test for
  // the prefix.
  EXPECT_EQ(std::wstring(description).rfind(L"Veltrane ", 0), 0u) << narrow(description);
}

TEST_P(ProgramResources, ApplicationIconLoadsAtTheSmallAndTheLargestSize) {
  for (const int size : {16, 32, 48, 256}) {
    HICON icon = static_cast<HICON>(
        LoadImageW(module_, MAKEINTRESOURCEW(kApplicationIconId), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr) << size << " px: error " << GetLastError();
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    ASSERT_NE(GetObjectW(info.hbmColor, sizeof bitmap, &bitmap), 0);
    EXPECT_EQ(bitmap.bmWidth, size);
    EXPECT_EQ(bitmap.bmHeight, size);
    EXPECT_EQ(bitmap.bmBitsPixel, 32) << "the icon's transparency is lost at " << size << " px";
    // GetIconInfo creates copies of both bitmaps for the caller, and DestroyIcon does not free
    // them.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

TEST_P(ProgramResources, ManifestRunsAsTheUserWithLongPathsAndTheWideApi) {
  HRSRC resource = FindResourceW(module_, MAKEINTRESOURCEW(kManifestId), RT_MANIFEST);
  ASSERT_NE(resource, nullptr);
  const char* data = static_cast<const char*>(LockResource(LoadResource(module_, resource)));
  ASSERT_NE(data, nullptr);
  // Resource data has no terminating null, so the length has to come from SizeofResource.
  const std::string manifest(data, SizeofResource(module_, resource));
  EXPECT_NE(manifest.find(R"(level="asInvoker")"), std::string::npos);
  EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos);
  EXPECT_EQ(manifest.find("activeCodePage"), std::string::npos);

  // Windows builds the process's activation context from it; one it cannot
  // parse would stop the program before its first line.
  ACTCTXW context{};
  context.cbSize = sizeof context;
  // The flag tells CreateActCtxW that lpResourceName is filled in; without it that field is
  // ignored.
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.lpSource = GetParam().path;
  context.lpResourceName = MAKEINTRESOURCEW(kManifestId);
  HANDLE activation = CreateActCtxW(&context);
  ASSERT_NE(activation, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  ReleaseActCtx(activation);
}

// The windows' program: no console window behind it, the common controls of
// version 6 (the list view's report view as the dialogs want it) and sharp
// text on every monitor.
TEST(WindowsProgram, IsAGuiProgramWithCommonControls6AndPerMonitorDpiAwareness) {
  std::ifstream file(VELTRANE_PATH, std::ios::binary);
  IMAGE_DOS_HEADER dos{};
  ASSERT_TRUE(file.read(reinterpret_cast<char*>(&dos), sizeof dos));
  IMAGE_NT_HEADERS64 headers{};
  // e_lfanew is the offset of the PE headers from the start of the file. A failed open, seek or
  // short read leaves the stream false and stops the test here.
  ASSERT_TRUE(file.seekg(dos.e_lfanew).read(reinterpret_cast<char*>(&headers), sizeof headers));
  EXPECT_EQ(headers.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

  HMODULE module = LoadLibraryExW(L"" VELTRANE_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(kManifestId), RT_MANIFEST);
  ASSERT_NE(resource, nullptr);
  // The string copies the manifest, since the resource's memory goes away with FreeLibrary below.
  const std::string manifest(static_cast<const char*>(LockResource(LoadResource(module, resource))),
                             SizeofResource(module, resource));
  FreeLibrary(module);
  EXPECT_NE(manifest.find(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"), std::string::npos);
  EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramResources,
                         testing::Values(Program{L"" VELTRANE_PATH, L"veltrane.exe"},
                                         Program{L"" VELTRANE_CLI_PATH, L"veltrane-cli.exe"},
                                         Program{L"" VELTRANE_SIM_PATH, L"veltrane-sim.exe"},
                                         Program{L"" LLRP_DECODE_PATH, L"llrp-decode.exe"}),
                         [](const testing::TestParamInfo<Program>& info) {
                           std::string name = narrow(info.param.name);
                           for (char& c : name) {
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name: "veltrane-cli.exe" becomes "veltrane_cli_exe". The cast is
                             // needed because isalnum is undefined for a negative char.
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
