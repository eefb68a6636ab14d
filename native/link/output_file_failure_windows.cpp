#include <windows.h>

#include "native/link/output_file_failure.h"
#include "native/link/text.h"

namespace vl {

std::string outputFileFailure(unsigned long win32Error, const std::filesystem::path& file) {
  wchar_t text[512];
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      win32Error, 0, text, sizeof text / sizeof text[0], nullptr);
  return outputFileFailure(win32Error, file, toUtf8(std::wstring(text, length)));
}

}  // namespace vl
