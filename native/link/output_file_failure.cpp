#include "native/link/output_file_failure.h"

#include "native/link/file_digest.h"

namespace vl {

namespace {

// Win32 error codes, spelt out here so that this file needs no Windows header.
constexpr unsigned long kFileNotFound = 2;
constexpr unsigned long kPathNotFound = 3;
constexpr unsigned long kAccessDenied = 5;
constexpr unsigned long kWriteProtect = 19;
constexpr unsigned long kSharingViolation = 32;
constexpr unsigned long kLockViolation = 33;
constexpr unsigned long kHandleDiskFull = 39;
constexpr unsigned long kDiskFull = 112;

// Windows ends its texts with a full stop and a line break; the message adds its own stop.
std::string trimmed(std::string text) {
  const std::string::size_type end = text.find_last_not_of(" \t\r\n");
  text.erase(end == std::string::npos ? 0 : end + 1);
  if (!text.empty() && text.back() == '.') {
    text.pop_back();
  }
  return text;
}

}  // namespace

std::string outputFileFailure(unsigned long win32Error, const std::filesystem::path& file,
                              const std::string& systemText) {
  switch (win32Error) {
    case kFileNotFound:
    case kPathNotFound:
      return "Cannot save the download: the folder " + pathText(file.parent_path()) +
             " does not exist. The original remains on the headset.";
    case kDiskFull:
    case kHandleDiskFull:
      return "Cannot save the download: the drive that holds " + pathText(file.parent_path()) +
             " is full. The original remains on the headset.";
    case kAccessDenied:
    case kWriteProtect:
    case kSharingViolation:
    case kLockViolation:
      return "Cannot save the download: Windows denied writing " + pathText(file) +
             ". The original remains on the headset.";
    default:
      break;
  }
  std::string cause = trimmed(systemText);
  if (cause.empty()) {
    cause = "error " + std::to_string(win32Error);
  }
  return "Cannot save the download to " + pathText(file) + ": " + cause + ". The original remains on the headset.";
}

}  // namespace vl
