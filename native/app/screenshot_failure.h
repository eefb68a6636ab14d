// The words for a screenshot that could not be saved: that it failed, where, and why as far
// as that is known, instead of a failed step and its code alone.
#pragma once

#include <string>

namespace vl {

// What is known of one failed save. Texts are UTF-8.
struct ScreenshotFailure {
  std::string destination;    // the file that was to be written
  std::string folder;         // its folder
  bool folderMissing = false;
  std::string windowsReason;  // Windows' words for a specific cause (a full disk, access denied)
  bool driveFull = false;     // the folder's drive has less room left than the picture could take
  std::string detail;         // what the writer said; used when nothing above is known
};

std::string screenshotFailureText(const ScreenshotFailure& failure);

}  // namespace vl
