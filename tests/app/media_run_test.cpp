// "Vistrel.exe --media-test demo.ts OUT" from a program folder that also holds our stand-in for
// the MP4 sink writer Wine lacks (tests/media): the MP4, the PNG and the report line appear.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "launcher/exe_folder.h"
#include "launcher/program_run.h"

namespace {

using vl::test::fileText;

TEST(MediaRun, SampleStreamGivesRecordingScreenshotAndReport) {
  const std::wstring folder = vl::test::exeFolder() + L"program\\";
  const std::wstring output = vl::test::freshFolder(vl::test::exeFolder() + L"media-run") + L"\\demo.mp4";
  const vl::test::ProgramRun run =
      vl::test::runProgram(folder + L"Vistrel.exe", {L"--media-test", folder + L"demo.ts", output});
  ASSERT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(run.messageBoxes.empty());

  const auto size = std::filesystem::file_size(output);
  EXPECT_GT(size, 10000u);
  EXPECT_GT(std::filesystem::file_size(output + L".png"), 1000u);
  // "frames=F audio=A size=S\n": every frame of the five seconds at 30 frames/s, and the size of the MP4.
  const std::string report = fileText(output + L".txt");
  int frames = 0;
  int audio = 0;
  unsigned long long reported = 0;
  ASSERT_EQ(std::sscanf(report.c_str(), "frames=%d audio=%d size=%llu", &frames, &audio, &reported), 3) << report;
  EXPECT_EQ(report, "frames=" + std::to_string(frames) + " audio=" + std::to_string(audio) +
                        " size=" + std::to_string(size) + "\n");
  EXPECT_GE(frames, 140);
  EXPECT_GE(audio, 200);  // 48 kHz AAC: about 234 frames in five seconds
}

}  // namespace
