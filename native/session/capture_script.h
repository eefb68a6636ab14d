// Fills the capture-script template "stream.sh" with the ffmpeg arguments for one session.
#pragma once

#include <string>

#include "native/link/settings.h"

namespace vl {

// The headset's PulseAudio sources.
inline constexpr const char* kGameAudioSource =
    "alsa_loopback_device.stereo.alsa_output.platform-sound.HiFi__Speaker__sink.monitor";
inline constexpr const char* kMicrophoneSource =
    "alsa_loopback_device.alsa_input.platform-sound.HiFi__Mic__source";

// The three ffmpeg argument fragments put into the template.
struct CaptureFragments {
  std::string audioInputs;
  std::string audioOutputs;
  std::string videoOutputs;
};

// Throws the validation message of invalid settings.
CaptureFragments buildCaptureFragments(const Settings& settings);

// The whole script: the line assigning VL_RTMP_TARGET, then the filled template.
// `pcAddress` is this PC's IPv4 address toward the headset (unused over USB).
// Throws the validation message of invalid settings; the template is not inspected.
std::string buildCaptureScript(const Settings& settings, const std::string& templateText,
                               const std::string& pcAddress);

}  // namespace vl
