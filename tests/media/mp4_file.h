// Test stand-in support: a small ISO base media (MP4) file writer. Samples go into one mdat as
// they arrive; the moov with the sample tables follows at the end. Video is stored as
// uncompressed 24-bit RGB ('raw '), AAC as 'mp4a' with its AudioSpecificConfig in 'esds'.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vltest {

class Mp4File {
 public:
  struct Track {
    bool video = true;
    std::uint32_t width = 0, height = 0;          // video
    std::uint32_t channels = 0, sampleRate = 0;   // audio
    std::vector<std::uint8_t> audioConfig;        // AudioSpecificConfig
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint32_t> sizes;
    std::vector<std::int64_t> times;              // 100 ns
    std::int64_t lastDuration = 0;
  };

  Mp4File() = default;
  Mp4File(const Mp4File&) = delete;
  Mp4File& operator=(const Mp4File&) = delete;
  ~Mp4File();

  bool open(const std::wstring& path);
  std::size_t addTrack(const Track& track);
  // Video samples are top-down BGRA of the track's size; audio samples raw AAC frames.
  bool addSample(std::size_t track, const std::uint8_t* data, std::size_t size, std::int64_t time,
                 std::int64_t duration);
  // Writes the moov and closes the file.
  bool finish();

 private:
  bool writeBytes(const std::vector<std::uint8_t>& bytes);
  std::FILE* file_ = nullptr;
  std::uint64_t position_ = 0;
  std::uint64_t mdatStart_ = 0;
  std::vector<Track> tracks_;
};

}  // namespace vltest
