// The camera self-test: the whole virtual-camera path without a window, for automated checks
// on the machine at hand.
#pragma once

#include <filesystem>

namespace vl {

// Decodes `input` (MPEG-TS), starts the virtual camera, publishes the last decoded picture into
// it every 30 ms and reads the camera back as an ordinary capture device. Writes the report
// lines to `output` ("Virtual camera started", "Capture source activated", "Captured 1280x720
// mean RGB=<mean>", "PASS", or "FAIL: <message>" where a failure ends the run) and the captured
// picture to output + ".png". Returns 0 after PASS, 1 after FAIL. COM and Media Foundation must
// be initialised on the calling thread.
int cameraTest(const std::filesystem::path& input, const std::filesystem::path& output);

}  // namespace vl
