// Sample times of an MP4 recording, in 100-nanosecond units from its first video frame.
#pragma once

#include <cstdint>
#include <optional>

namespace vl {

// Duration of one video sample at the nominal frame rate (fps > 0).
std::int64_t videoSampleDuration(std::int32_t fps);

// Duration of one AAC frame (1024 samples) at the given rate (> 0).
std::int64_t aacFrameDuration(std::int32_t sampleRate);

// Time of the next video sample: decoder time minus the first frame's, but always later than
// the sample before (lastVideoTime is -1 before the first), so repeated or backwards decoder
// times still give strictly increasing times.
std::int64_t nextVideoTime(std::int64_t sampleTime, std::int64_t firstVideoTime,
                           std::int64_t lastVideoTime);

// Time of an audio packet in the recording, or nothing when it is not written: before the first
// video frame (firstVideoTime -1), earlier than it, or not later than the last audio sample.
std::optional<std::int64_t> audioRecordingTime(std::int64_t pts, std::int64_t firstVideoTime,
                                               std::int64_t lastAudioTime);

// Average bit rate asked of the H.264 encoder: at least 4 Mbit/s, more for large pictures
// (unsigned 32-bit arithmetic).
std::uint32_t recordingBitrate(std::uint32_t width, std::uint32_t height, std::int32_t fps);

}  // namespace vl
