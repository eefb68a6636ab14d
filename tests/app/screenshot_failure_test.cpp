/*
 * Checks the sentence built for a screenshot that could not be saved, and which of several known
 * causes it names. Each row sets the facts through one helper and compares the whole text.
 */
#include "native/app/screenshot_failure.h"

#include <gtest/gtest.h>

namespace {

using vl::ScreenshotFailure;

ScreenshotFailure failure(bool folderMissing, const char* windowsReason, bool driveFull) {
  return {"D:\\Shots\\a.png", "D:\\Shots", folderMissing, windowsReason, driveFull, "Write screenshot (0x80004005)"};
}

TEST(ScreenshotFailure, SaysWhatIsKnownMostSurelyFirst) {
  // The first row sets all three facts, so it proves that a missing folder wins; the last sets
  // none and falls back to the failed step's own text.
  const struct {
    ScreenshotFailure failure;
    const char* text;
  } cases[] = {
      {failure(true, "The system cannot find the path specified", true),
       "The screenshot could not be saved to D:\\Shots\\a.png: the folder D:\\Shots does not exist."},
      {failure(false, "There is not enough space on the disk", false),
       "The screenshot could not be saved to D:\\Shots\\a.png: There is not enough space on the disk."},
      {failure(false, "", true), "The screenshot could not be saved to D:\\Shots\\a.png: the drive that holds D:\\Shots is full."},
      {failure(false, "", false), "The screenshot could not be saved to D:\\Shots\\a.png: Write screenshot (0x80004005)"},
  };
  for (const auto& c : cases) EXPECT_EQ(vl::screenshotFailureText(c.failure), c.text);
}

}  // namespace
