// The headset's own recordings and screenshots: which names are captures, where they live,
// and the listing the headset prints of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "native/link/settings.h"

namespace vl {

struct Capture {
  std::string name;        // file name without folder
  std::uint64_t size = 0;  // bytes; 0 = not known
  double mtime = 0;        // seconds since 1970-01-01 UTC
  std::string directory;   // absolute folder on the headset, no trailing slash
};

inline constexpr const char* kVideoCaptureFolder = "/home/steamos/Videos/Vistrel";
inline constexpr const char* kPictureCaptureFolder = "/home/steamos/Pictures/Vistrel";
inline constexpr const char* kOlderPictureFolder = "/home/steamos/Pictures";
inline constexpr std::size_t kMaxCaptures = 500;

// The shell command that prints the headset's CaptureListing (name, size, mtime, folder per
// line, tab-separated), newest first, at most 500 lines.
extern const char* const kCaptureListingCommand;

// Default folder of a capture: the picture folder for ".png", else the video folder.
std::string captureDirectory(const std::string& name);

// True when the whole name is one of this system's capture names.
bool isCaptureName(const std::string& name);

// True when `directory` is a folder where a capture of that name may live.
bool isCaptureDirectory(const std::string& name, const std::string& directory);

// A size as the headset prints it: 1 to 20 decimal digits (no sign, blank or other text) that
// fit 64 bits; false otherwise, `out` then unchanged.
bool parseCaptureSize(const std::string& text, std::uint64_t& out);

// Accepted captures of a CaptureListing, newest first, at most 500; bad lines are dropped.
std::vector<Capture> parseLibrary(const std::string& listing);

// Newer first; equal times: the greater name first.
bool newerCaptureFirst(const Capture& a, const Capture& b);

#ifdef _WIN32
// Lists the headset's captures; throws the command runner's error.
std::vector<Capture> listCaptures(const Settings& settings, const std::string& address);
#endif

}  // namespace vl
