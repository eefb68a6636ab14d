// The media self-test: a recorded MPEG-TS file through the whole pipeline, without a window or
// a headset, for automated checks of the decoder and recorder on the machine at hand.
#pragma once

#include <filesystem>

namespace vl {

// Demultiplexes and decodes `input`, records `output` (MP4 with the file's AAC audio, started
// once more than 10 frames and some audio have arrived), saves the last frame as output + ".png"
// and writes the report line "frames=F audio=A size=S\n" to output + ".txt". Returns 0; every
// failure is an exception. COM must be initialised on the calling thread.
int mediaTest(const std::filesystem::path& input, const std::filesystem::path& output);

}  // namespace vl
