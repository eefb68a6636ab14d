#include "native/app/save_locations.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(SaveFileType, OnlyExactlyPngIsThePngType) {
  struct Case {
    std::wstring extension;
    std::wstring name, pattern;
  };
  const Case cases[] = {
      {L"png", L"PNG image", L"*.png"},   {L"mp4", L"MP4 video", L"*.mp4"}, {L"PNG", L"MP4 video", L"*.mp4"},
      {L".png", L"MP4 video", L"*.mp4"}, {L"", L"MP4 video", L"*.mp4"},    {L"pngx", L"MP4 video", L"*.mp4"},
  };
  for (const Case& c : cases) {
    const SaveFileType type = saveFileType(c.extension);
    EXPECT_EQ(type.name, c.name);
    EXPECT_EQ(type.pattern, c.pattern);
  }
}

TEST(CaptureSaveExtension, PngOnlyForANameEndingInDotPng) {
  struct Case {
    std::string name;
    std::wstring extension;
  };
  const Case cases[] = {
      {"Vistrel-2024-02-03-101112.png", L"png"},
      {".png", L"png"},
      {"png", L"mp4"},
      {"a.PNG", L"mp4"},
      {"a.png.mp4", L"mp4"},
      {"a.mp4", L"mp4"},
      {"", L"mp4"},
      {"a.pngx", L"mp4"},
  };
  for (const Case& c : cases) EXPECT_EQ(captureSaveExtension(c.name), c.extension) << c.name;
}

}  // namespace
}  // namespace vl
