/*
 * Checks the message shown when writing a download fails. The error code selects a fixed sentence
 * for a missing folder, a refused write or a full drive; other codes quote the system's text or,
 * without one, the number. The first test passes that text in, while the second, built on Windows
 * only, leaves it to the function.
 */
#include "native/link/output_file_failure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kFile = fs::path(u8"/Vid\u00e9os/clip.mp4.download");
// The accented letter is spelled as its UTF-8 bytes, so the message must be UTF-8 too.
const std::string kFileText = "/Vid\xc3\xa9os/clip.mp4.download";
const std::string kFolderText = "/Vid\xc3\xa9os";
const std::string kRemains = " The original remains on the headset.";

TEST(OutputFileFailure, NamesTheCauseAndTheFileOrFolder) {
  // A missing folder and a full drive name the folder; a refused write names the file itself.
  const std::string missing = "Cannot save the download: the folder " + kFolderText + " does not exist." + kRemains;
  const std::string full = "Cannot save the download: the drive that holds " + kFolderText + " is full." + kRemains;
  const std::string denied = "Cannot save the download: Windows denied writing " + kFileText + "." + kRemains;
  struct Case {
    unsigned long code;
    // Ignored for the codes with a fixed sentence: 33 is "denied" even with no text. Elsewhere one
    // full stop is cut and the message adds its own, so "Device error.." comes out unchanged, and
    // a text of only blanks and line ends counts as none.
    std::string systemText, message;
  } cases[] = {
      {2, "The system cannot find the file specified.\r\n", missing},
      {3, "The system cannot find the path specified.\r\n", missing},
      {5, "Access is denied.\r\n", denied},
      {19, "The media is write protected.\r\n", denied},
      {32, "The process cannot access the file because it is being used by another process.\r\n", denied},
      {33, "", denied},
      {39, "Reached the end of the file.\r\n", full},
      {112, "There is not enough space on the disk.\r\n", full},
      // Windows' own text, without its line end, blank and full stop.
      {1117, "The request could not be performed because of an I/O device error. \r\n",
       "Cannot save the download to " + kFileText +
           ": The request could not be performed because of an I/O device error." + kRemains},
      {1117, "Device error..", "Cannot save the download to " + kFileText + ": Device error.." + kRemains},
      {1392, "", "Cannot save the download to " + kFileText + ": error 1392." + kRemains},
      {1392, " \r\n", "Cannot save the download to " + kFileText + ": error 1392." + kRemains},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vl::outputFileFailure(c.code, kFile, c.systemText), c.message) << c.code << " " << c.systemText;
  }
}

#ifdef _WIN32
// The wording depends on the system's language, so only its shape is checked. The last code,
// 0x2000ffff, must appear in decimal.
TEST(OutputFileFailure, TakesWindowsOwnText) {
  const std::string prefix = "Cannot save the download to " + kFileText + ": ";
  const std::string device = vl::outputFileFailure(1117, kFile);  // ERROR_IO_DEVICE
  ASSERT_EQ(device.rfind(prefix, 0), 0u) << device;
  // Leaves at least three characters between prefix and ending, so the look at the last but one
  // below stays in range.
  ASSERT_GT(device.size(), prefix.size() + kRemains.size() + 2) << device;
  ASSERT_EQ(device.substr(device.size() - kRemains.size()), kRemains) << device;
  // Between them: Windows' text, cut as above, and the message's own full stop.
  const std::string text = device.substr(prefix.size(), device.size() - prefix.size() - kRemains.size());
  // This would be the form used when no system text was found.
  EXPECT_NE(text, "error 1117.");
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << device;
  EXPECT_EQ(text.back(), '.') << device;
  EXPECT_NE(text[text.size() - 2], '.') << device;
  EXPECT_NE(text[text.size() - 2], ' ') << device;
  // A code that Windows has no text for.
  EXPECT_EQ(vl::outputFileFailure(0x2000ffffu, kFile), prefix + "error 536936447." + kRemains);
}
#endif

}  // namespace
