/*
 * Turns the text printed by the listing command into checked captures. Each line is split at tabs,
 * then name, size, folder and time must pass in turn before the capture is kept, and the survivors
 * are sorted. The folder rules depend on the name's ending: a picture may live in two folders, a
 * video in one.
 */
#include "native/session/capture_library.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <regex>

namespace vl {

// Depth 1 keeps the files of Pictures/Vistrel from being listed twice, as its parent is searched
// too. Sorting by the time field before head means the oldest lines are cut.
const char* const kCaptureListingCommand =
    "find /home/steamos/Videos/Vistrel /home/steamos/Pictures/Vistrel /home/steamos/Pictures "
    "-maxdepth 1 -type f \\( -name 'Vistrel-*.mp4' -o -name 'Vistrel-*.png' \\) "
    "-printf '%f\\t%s\\t%T@\\t%h\\n' 2>/dev/null | sort -t \"$(printf '\\t')\" -k3,3nr | head -500";

namespace {

bool endsWithPng(const std::string& name) {
  return name.size() >= 4 && name.compare(name.size() - 4, 4, ".png") == 0;
}

bool parseTime(const std::string& text, double& out) {
  if (text.empty()) {
    out = 0;
    return true;
  }
  // strtod in the "C" locale, like std::stod: blanks skipped, longest number prefix taken.
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtod leaves errno alone on success, so an old ERANGE would otherwise reject a good number.
  errno = 0;
  const double value = std::strtod(begin, &end);
  if (end == begin || errno == ERANGE || !std::isfinite(value)) return false;
  out = value;
  return true;
}

}  // namespace

bool parseCaptureSize(const std::string& text, std::uint64_t& out) {
  static const std::regex digits("[0-9]{1,20}");
  if (!std::regex_match(text, digits)) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value never wraps: after 1844674407370955161 a digit 5 gives
    // the largest 64-bit number, while a 6 lowers the limit to 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  out = value;
  return true;
}

std::string captureDirectory(const std::string& name) {
  return endsWithPng(name) ? kPictureCaptureFolder : kVideoCaptureFolder;
}

bool isCaptureName(const std::string& name) {
  // No alternative admits a slash, so an accepted name cannot lead out of its folder.
  static const std::regex pattern(
      "Vistrel-([0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}[+-][0-9]{4}-)?"
      "[0-9A-Fa-f-]{36}\\.(mp4|png)|Vistrel-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}\\.png");
  return std::regex_match(name, pattern);
}

bool isCaptureDirectory(const std::string& name, const std::string& directory) {
  return directory == captureDirectory(name) ||
         (endsWithPng(name) && directory == kOlderPictureFolder);
}

std::vector<Capture> parseLibrary(const std::string& listing) {
  std::vector<Capture> result;
  std::size_t pos = 0;
  // The cap counts kept captures and applies before the sort, so it relies on the listing's
  // newest-first order.
  while (pos < listing.size() && result.size() < kMaxCaptures) {
    std::size_t end = listing.find('\n', pos);
    if (end == std::string::npos) end = listing.size();
    const std::string line = listing.substr(pos, end - pos);
    pos = end + 1;

    std::string field[4];
    std::size_t start = 0;
    // Missing fields stay empty, and text after a fourth tab is ignored.
    for (int i = 0; i < 4 && start <= line.size(); ++i) {
      const std::size_t tab = line.find('\t', start);
      field[i] = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    Capture c;
    c.name = field[0];
    if (!isCaptureName(c.name) || !parseCaptureSize(field[1], c.size)) continue;
    c.directory = field[3].empty() ? captureDirectory(c.name) : field[3];
    if (!isCaptureDirectory(c.name, c.directory)) continue;
    if (!parseTime(field[2], c.mtime)) continue;
    result.push_back(std::move(c));
  }
  std::sort(result.begin(), result.end(), newerCaptureFirst);
  return result;
}

bool newerCaptureFirst(const Capture& a, const Capture& b) {
  if (a.mtime != b.mtime) return a.mtime > b.mtime;  // false for unordered times
  return a.name > b.name;
}

}  // namespace vl
