/*
 * Builds one sentence from the first known cause, going from the most specific to the writer's own
 * words.
 */
#include "native/app/screenshot_failure.h"

namespace vl {

std::string screenshotFailureText(const ScreenshotFailure& failure) {
  const std::string failed = "The screenshot could not be saved to " + failure.destination;
  // A missing folder wins even when windowsReason is also set.
  if (failure.folderMissing) return failed + ": the folder " + failure.folder + " does not exist.";
  if (!failure.windowsReason.empty()) return failed + ": " + failure.windowsReason + ".";
  if (failure.driveFull) return failed + ": the drive that holds " + failure.folder + " is full.";
  return failed + ": " + failure.detail;
}

}  // namespace vl
