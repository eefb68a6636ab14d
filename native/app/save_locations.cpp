/*
 * Chooses between the PNG and MP4 types by plain text comparison.
 */
#include "native/app/save_locations.h"

namespace vl {

SaveFileType saveFileType(const std::wstring& extension) {
  if (extension == L"png") return {L"PNG image", L"*.png"};
  return {L"MP4 video", L"*.mp4"};
}

std::wstring captureSaveExtension(const std::string& captureName) {
  const std::string suffix = ".png";
  // The size check comes first, since for a shorter name the subtraction would wrap around.
  const bool png = captureName.size() >= suffix.size() &&
                   captureName.compare(captureName.size() - suffix.size(), suffix.size(), suffix) == 0;
  return png ? L"png" : L"mp4";
}

}  // namespace vl
