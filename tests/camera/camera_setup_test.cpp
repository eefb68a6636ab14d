// The real camera-source setup program under Wine, from program folders holding no camera
// library, an unsigned one, one of another publisher, a signed one, and an unsigned one beside
// trust libraries that approve everything. Every test starts and ends without the Ambergale
// folder under Program Files, without the class key, without the planted libraries' marks and
// without Wine library settings for the setup program.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "common/camera_source_ids.h"
#include "launcher/exe_folder.h"
#include "launcher/program_run.h"

namespace vl::test {
namespace {

namespace fs = std::filesystem;

fs::path programFiles() {
  PWSTR path = nullptr;
  SHGetKnownFolderPath(FOLDERID_ProgramFiles, 0, nullptr, &path);
  fs::path result = path == nullptr ? fs::path() : fs::path(path);
  CoTaskMemFree(path);
  return result;
}

const fs::path kMaker = programFiles() / L"Ambergale";
const fs::path kBase = kMaker / L"Vistrel Camera";

void removeRegistration() {
  HKEY classes = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &classes) ==
      ERROR_SUCCESS) {
    RegDeleteTreeW(classes, kCameraSourceClsidText);
    RegCloseKey(classes);
  }
}

// A registry value of the class key in the given view (RRF_SUBKEY_WOW6464KEY or ...32KEY), or
// "<missing>".
std::wstring registered(const wchar_t* name, DWORD view = RRF_SUBKEY_WOW6464KEY) {
  std::wstring value(32768, L'\0');
  DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kCameraSourceKey, name, RRF_RT_REG_SZ | view, nullptr, value.data(), &size) !=
      ERROR_SUCCESS) {
    return L"<missing>";
  }
  value.resize(size / sizeof(wchar_t) - 1);
  return value;
}

// Wine's library settings for every program named Vistrel.CameraSetup.exe (read when one starts).
// Windows looks for a library that is not a known DLL in the program's folder first; Wine does
// so only for libraries set to "native,builtin". An empty setting makes a library missing.
constexpr wchar_t kSetupWineSettings[] = L"Software\\Wine\\AppDefaults\\Vistrel.CameraSetup.exe";

void setLibraryOrder(const wchar_t* library, const wchar_t* order) {
  const std::wstring key = std::wstring(kSetupWineSettings) + L"\\DllOverrides";
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), library, REG_SZ, order,
                            static_cast<DWORD>((wcslen(order) + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

std::string bytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<fs::path> installFolders() {
  std::set<fs::path> folders;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(kBase, error)) {
    folders.insert(entry.path());
  }
  return folders;
}

fs::path setupFolder(const wchar_t* folder) { return fs::path(exeFolder()) / L"setup" / folder; }

// The planted libraries that were loaded: each leaves "<its name>.loaded" beside itself.
std::set<std::wstring> plantedLoaded(const wchar_t* folder) {
  std::set<std::wstring> loaded;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(setupFolder(folder), error)) {
    if (entry.path().extension() == L".loaded") {
      loaded.insert(entry.path().stem().wstring());
    }
  }
  return loaded;
}

DWORD runSetup(const wchar_t* folder) {
  const ProgramRun run = runProgram((setupFolder(folder) / L"Vistrel.CameraSetup.exe").wstring(), {});
  EXPECT_FALSE(run.timedOut);
  EXPECT_TRUE(run.messageBoxes.empty());
  return run.exitCode;
}

class CameraSetup : public testing::Test {
 protected:
  void SetUp() override {
    clean();
    setLibraryOrder(L"wintrust", L"native,builtin");
    setLibraryOrder(L"crypt32", L"native,builtin");
  }
  void TearDown() override { clean(); }
  static void clean() {
    std::error_code error;
    fs::remove_all(kMaker, error);
    removeRegistration();
    RegDeleteTreeW(HKEY_CURRENT_USER, kSetupWineSettings);
    for (const std::wstring& library : plantedLoaded(L"setup-planted")) {
      fs::remove(setupFolder(L"setup-planted") / (library + L".loaded"), error);
    }
  }
};

struct RefusedCase {
  const char* name;
  const wchar_t* folder;
  DWORD exitCode;
  const wchar_t* wintrustOrder = L"native,builtin";
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class CameraSetupRefuses : public CameraSetup, public testing::WithParamInterface<RefusedCase> {};

// Libraries beside the program under system libraries' names are never loaded, and a trust
// library that cannot be loaded fails the check.
TEST_P(CameraSetupRefuses, AndCreatesNothing) {
  setLibraryOrder(L"wintrust", GetParam().wintrustOrder);
  const DWORD exitCode = runSetup(GetParam().folder);
  EXPECT_EQ(exitCode, GetParam().exitCode) << std::hex << exitCode;
  EXPECT_FALSE(fs::exists(kMaker));
  EXPECT_EQ(registered(nullptr), L"<missing>");
  for (const std::wstring& library : plantedLoaded(GetParam().folder)) {
    ADD_FAILURE() << "loaded the planted " << narrow(library);
  }
}

INSTANTIATE_TEST_SUITE_P(Libraries, CameraSetupRefuses,
                         testing::Values(RefusedCase{"NoLibrary", L"setup-missing", 2},
                                         RefusedCase{"Unsigned", L"setup-unsigned", 3},
                                         RefusedCase{"OtherPublisher", L"setup-other", 3},
                                         RefusedCase{"UnsignedBesidePlantedTrustLibraries", L"setup-planted", 3},
                                         RefusedCase{"SignedWithoutTrustLibrary", L"setup-signed", 3, L""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CameraSetup, InstallsEachRunIntoANewFolderAndRegistersTheLatestCopy) {
  const std::string library = bytesOf(exeFolder() + L"setup\\setup-signed\\Vistrel.Camera.dll");
  ASSERT_FALSE(library.empty());
  // A fresh machine: none of the folders on the install path exists yet.
  ASSERT_EQ(runSetup(L"setup-signed"), 0u);
  const std::set<fs::path> first = installFolders();
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(runSetup(L"setup-signed"), 0u);
  const std::set<fs::path> both = installFolders();
  ASSERT_EQ(both.size(), 2u);

  fs::path second;
  for (const fs::path& folder : both) {
    const std::wstring name = folder.filename().wstring();
    EXPECT_EQ(name.size(), 38u);
    EXPECT_EQ(name.front(), L'{');
    EXPECT_EQ(name.back(), L'}');
    EXPECT_TRUE(bytesOf(folder / L"Vistrel.Camera.dll") == library) << folder.string();
    if (!first.count(folder)) {
      second = folder;
    }
  }
  const std::wstring copy = (second / L"Vistrel.Camera.dll").wstring();
  EXPECT_EQ(registered(nullptr), copy);
  EXPECT_EQ(registered(L"ThreadingModel"), L"Both");
  EXPECT_EQ(registered(nullptr, RRF_SUBKEY_WOW6432KEY), L"<missing>") << "the 32-bit view";

  // What the platform does with the registration: the class now comes from the installed copy.
  const ProgramRun created = runProgram(exeFolder() + L"camera_class_probe.exe", {});
  EXPECT_EQ(created.exitCode, 0u) << std::hex << created.exitCode;
}

TEST_F(CameraSetup, AFileWhereTheMakersFolderGoesEndsWithTheExceptionCode) {
  { std::ofstream(kMaker) << "not a folder"; }
  ASSERT_TRUE(fs::is_regular_file(kMaker));
  EXPECT_EQ(runSetup(L"setup-signed"), 10u);
  EXPECT_TRUE(fs::is_regular_file(kMaker));
  EXPECT_EQ(registered(nullptr), L"<missing>");
}

}  // namespace
}  // namespace vl::test
