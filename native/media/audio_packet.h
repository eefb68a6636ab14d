// One AAC-LC frame as the demultiplexer hands it to the decoder and the recorder.
#pragma once

#include <cstdint>
#include <vector>

namespace vl {

struct AudioPacket {
    // The raw frame: the ADTS frame without its 7-byte header (9 bytes when it carries a CRC).
    std::vector<std::uint8_t> data;
    // Sampling rate in Hz, looked up from sampleRateIndex.
    int sampleRate = 0;
    // ADTS channel_configuration: 1 or 2.
    int channels = 0;
    // ADTS sampling_frequency_index, 0 to 12; the recorder builds the decoder configuration from it.
    int sampleRateIndex = 0;
    // Presentation time in 100 ns units, on the same clock as the video times.
    std::int64_t pts = 0;
};

}  // namespace vl
