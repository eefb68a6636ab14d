// Reads the resources of the built deliverables: manifest, icon group and version block.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "exe_folder.h"

namespace {

using vl::test::programDir;

// Maps a program or library for reading its resources and frees it at the end of the scope. The
// data file flags mean that no code of the module runs and its imports are not loaded. The handle
// is null when loading fails, which a test has to check through get().
class Module {
 public:
  explicit Module(const std::wstring& path)
      : module_(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~Module() {
    if (module_ != nullptr) {
      FreeLibrary(module_);
    }
  }
  HMODULE get() const { return module_; }
  // Copies the bytes out, so the result outlives the module. A resource that isn't found gives an
  // empty string, which is why the tests check for empty before they look inside.
  std::string resource(LPCWSTR type, int id) const {
    HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) {
      return {};
    }
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module_, found)));
    return std::string(bytes, SizeofResource(module_, found));
  }

 private:
  HMODULE module_;
};

// The manifest's id follows the Windows convention: 1 for a program, 2 for a library.
struct Deliverable {
  const wchar_t* file;
  int manifestId;
};

class Resources : public testing::TestWithParam<Deliverable> {};

TEST_P(Resources, ManifestAsksForWhatTheProgramNeeds) {
  Module module(programDir() + GetParam().file);
  ASSERT_NE(module.get(), nullptr);
  // 24 is the number of the resource type RT_MANIFEST.
  const std::string manifest = module.resource(MAKEINTRESOURCEW(24), GetParam().manifestId);
  ASSERT_FALSE(manifest.empty());
  for (const char* part :
       {R"(name="Vistrel.Windows" version="1.0.0.0" processorArchitecture="*")", "<description>Vistrel</description>",
        R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
        R"(level="asInvoker" uiAccess="false")", ">PerMonitorV2</dpiAwareness>", ">true</longPathAware>",
        R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)"}) {
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  }
}

#pragma pack(push, 2)
// The layout of an entry as it is stored in the resource. With two-byte packing it takes 14 bytes;
// default alignment would pad it to 16, and the entries after the first would be read from the
// wrong place.
struct IconDirectoryEntry {
  BYTE width, height, colors, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST_P(Resources, IconGroupOneHasSevenImages) {
  Module module(programDir() + GetParam().file);
  const std::string group = module.resource(RT_GROUP_ICON, 1);
  ASSERT_GE(group.size(), 6u);
  // The group starts with three WORDs, the last of which, at offset 4, is the image count. Seven
  // images make 6 + 7 * 14 = 104 bytes.
  const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
  ASSERT_EQ(count, 7);
  ASSERT_EQ(group.size(), 6u + count * sizeof(IconDirectoryEntry));
  std::set<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    const auto* entry = reinterpret_cast<const IconDirectoryEntry*>(group.data() + 6 + i * sizeof(IconDirectoryEntry));
    EXPECT_EQ(entry->width, entry->height);
    EXPECT_EQ(entry->bitCount, 32);
    // The width is one byte, so 256 doesn't fit and is stored as 0. As the set drops duplicates,
    // seven entries match the seven sizes below only if no size repeats.
    sizes.insert(entry->width == 0 ? 256 : entry->width);
    EXPECT_FALSE(module.resource(RT_ICON, entry->id).empty());
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 20, 24, 32, 48, 64, 256}));
  // Windows picks the right image for each size from the group.
  HICON small = static_cast<HICON>(LoadImageW(module.get(), MAKEINTRESOURCEW(1), IMAGE_ICON, 16, 16, 0));
  EXPECT_NE(small, nullptr);
  if (small != nullptr) {
    DestroyIcon(small);
  }
}

TEST_P(Resources, VersionBlockNamesTheProduct) {
  const std::wstring path = programDir() + GetParam().file;
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // The high word holds the major and the low word the minor number, so 2.2 is 0x00020002. The LS
  // half, build and revision, is zero.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(2, 2));
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(2, 2));
  for (const auto& [key, value] : std::vector<std::pair<std::wstring, std::wstring>>{
           {L"CompanyName", L"Ambergale, Inc."}, {L"FileDescription", L"Vistrel"}, {L"FileVersion", L"2.2.0"},
           {L"ProductName", L"Vistrel"}, {L"ProductVersion", L"2.2.0"}}) {
    wchar_t* text = nullptr;
    // The block's key is the language 0409 (US English) followed by the code page 04b0, which is
    // 1200, Unicode.
    const std::wstring query = L"\\StringFileInfo\\040904b0\\" + key;
    ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &length));
    EXPECT_EQ(std::wstring(text), value);
  }
}

// Three tests over five files make fifteen runs.
INSTANTIATE_TEST_SUITE_P(Deliverables, Resources,
                         testing::Values(Deliverable{L"Vistrel.exe", 1}, Deliverable{L"VistrelAskPass.exe", 1},
                                         Deliverable{L"Vistrel.Native.dll", 2},
                                         Deliverable{L"Vistrel.Camera.dll", 2},
                                         Deliverable{L"Vistrel.CameraSetup.exe", 1}));

}  // namespace
