/*
 * Stateless integer arithmetic for recording times and bit rate: the caller keeps the first video
 * time and the last written times and passes them in with each sample.
 */
#include "native/media/recording_clock.h"

#include <algorithm>

namespace vl {

std::int64_t videoSampleDuration(std::int32_t fps) { return 10000000 / fps; }

std::int64_t aacFrameDuration(std::int32_t sampleRate) {
  // 1024 samples times 10,000,000 units per second; 48000 Hz gives 213333, truncated.
  return std::int64_t{10240000000} / sampleRate;
}

std::int64_t nextVideoTime(std::int64_t sampleTime, std::int64_t firstVideoTime,
                           std::int64_t lastVideoTime) {
  return std::max(lastVideoTime + 1, sampleTime - firstVideoTime);
}

std::optional<std::int64_t> audioRecordingTime(std::int64_t pts, std::int64_t firstVideoTime,
                                               std::int64_t lastAudioTime) {
  if (firstVideoTime < 0 || pts < firstVideoTime) {
    return std::nullopt;
  }
  const std::int64_t time = pts - firstVideoTime;
  if (time <= lastAudioTime) {
    return std::nullopt;
  }
  return time;
}

std::uint32_t recordingBitrate(std::uint32_t width, std::uint32_t height, std::int32_t fps) {
  // 640x480 at 30 fps computes 1,843,200 and is raised to the floor; 1920x1080 at 60 gives
  // 24,883,200.
  return std::max<std::uint32_t>(4000000u, width * height * static_cast<std::uint32_t>(fps) / 5);
}

}  // namespace vl
