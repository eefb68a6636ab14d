// A library of the system folder, loaded at run time. Libraries that are not known DLLs are
// looked for in the program's folder first when imported, before any code of the program runs;
// loaded like this they come only from the system folder.
#pragma once

#include <windows.h>

namespace vl {

class SystemLibrary {
 public:
  // Holds nothing when the library cannot be loaded.
  explicit SystemLibrary(const wchar_t* name)
      : module_(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {}
  SystemLibrary(const SystemLibrary&) = delete;
  SystemLibrary& operator=(const SystemLibrary&) = delete;
  ~SystemLibrary() {
    if (module_ != nullptr) {
      FreeLibrary(module_);
    }
  }

  // Points `function` at the named export; false (and null) when the library or the export is
  // missing.
  template <typename Function>
  bool find(const char* name, Function& function) const {
    function = module_ == nullptr
                   ? nullptr
                   : reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    return function != nullptr;
  }

 private:
  HMODULE module_;
};

}  // namespace vl
