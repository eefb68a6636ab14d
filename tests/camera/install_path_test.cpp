// The setup program's walk from the install folder up to its root, and the reparse-point check.
#include <gtest/gtest.h>

#include <map>

#include "camera-setup/install_path.h"

namespace vl::setup {
namespace {

using Folders = std::vector<std::wstring>;

TEST(FoldersBelowRoot, Table) {
  const std::pair<std::wstring, Folders> cases[] = {
      {L"C:\\Program Files\\Ambergale\\Vistrel Camera",
       {L"C:\\Program Files\\Ambergale\\Vistrel Camera", L"C:\\Program Files\\Ambergale", L"C:\\Program Files"}},
      {L"C:\\Program Files\\", {L"C:\\Program Files"}},
      {L"C:/Program Files/Ambergale", {L"C:/Program Files/Ambergale", L"C:/Program Files"}},
      {L"D:\\\\Apps\\\\Ambergale", {L"D:\\\\Apps\\\\Ambergale", L"D:\\\\Apps"}},
      {L"\\\\server\\share\\Ambergale\\Vistrel Camera",
       {L"\\\\server\\share\\Ambergale\\Vistrel Camera", L"\\\\server\\share\\Ambergale"}},
      {L"\\\\server\\share\\", {}},
      {L"C:\\", {}},
      {L"C:", {}},
      {L"", {}},
  };
  for (const auto& [folder, expected] : cases) {
    EXPECT_EQ(foldersBelowRoot(folder), expected) << std::string(folder.begin(), folder.end());
  }
}

struct ReparseCase {
  const char* name;
  std::map<std::wstring, std::uint32_t> attributes;  // folders not listed do not exist
  bool refused;
};

TEST(AnyReparsePoint, Table) {
  const std::wstring base = L"C:\\Program Files\\Ambergale\\Vistrel Camera";
  const ReparseCase cases[] = {
      {"fresh machine: only Program Files exists", {{L"C:\\Program Files", 0x11}}, false},
      {"nothing exists at all", {}, false},
      {"an earlier install", {{L"C:\\Program Files", 0x11}, {L"C:\\Program Files\\Ambergale", 0x10}, {base, 0x10}},
       false},
      {"the maker's folder is a link", {{L"C:\\Program Files", 0x11}, {L"C:\\Program Files\\Ambergale", 0x410}}, true},
      {"the camera folder is a junction", {{L"C:\\Program Files\\Ambergale", 0x10}, {base, 0x410}}, true},
      {"Program Files itself is a link", {{L"C:\\Program Files", 0x410}}, true},
      {"a reparse bit on a file counts too", {{L"C:\\Program Files\\Ambergale", 0x420}}, true},
      {"the drive root is not looked at", {{L"C:\\", 0x410}, {L"C:\\Program Files", 0x11}}, false},
  };
  for (const ReparseCase& c : cases) {
    const bool refused = anyReparsePoint(base, [&](const std::wstring& path) {
      const auto found = c.attributes.find(path);
      return found == c.attributes.end() ? kInvalidFileAttributes : found->second;
    });
    EXPECT_EQ(refused, c.refused) << c.name;
  }
}

}  // namespace
}  // namespace vl::setup
