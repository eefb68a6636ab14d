// Moves the application data folder of the test prefix aside for one test and puts it back
// afterwards, so a test can start from a profile without one. Tests that use it hold the ctest
// resource lock "vistrel_appdata".
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "native/link/names.h"

class DataFolderAside {
 public:
  DataFolderAside() : folder_(vl::appDataDir()) {
    aside_ = folder_.parent_path() / (L"Vistrel.aside-" + std::to_wstring(GetCurrentProcessId()));
    std::filesystem::remove_all(aside_);
    std::filesystem::rename(folder_, aside_);
  }
  DataFolderAside(const DataFolderAside&) = delete;
  DataFolderAside& operator=(const DataFolderAside&) = delete;
  ~DataFolderAside() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    std::filesystem::rename(aside_, folder_, ignored);
  }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path aside_;
};
