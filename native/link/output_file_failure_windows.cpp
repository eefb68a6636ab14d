#include "native/link/output_file_failure.h"
#include "native/link/text.h"

namespace vl {

std::string outputFileFailure(unsigned long win32Error, const std::filesystem::path& file) {
  return outputFileFailure(win32Error, file, windowsErrorText(win32Error));
}

}  // namespace vl
