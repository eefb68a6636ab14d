#include "native/app/screenshot_failure.h"

namespace vl {

std::string screenshotFailureText(const ScreenshotFailure& failure) {
  std::string text = "The screenshot could not be saved to " + failure.destination + ": ";
  if (failure.folderMissing) return text + "the folder " + failure.folder + " does not exist.";
  if (!failure.windowsReason.empty()) return text + failure.windowsReason + ".";
  if (failure.driveFull) return text + "the drive that holds " + failure.folder + " is full.";
  return text + failure.detail;
}

}  // namespace vl
