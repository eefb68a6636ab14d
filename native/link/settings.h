// The user's whole configuration as one plain value record. Every operation that reaches the
// headset works on its own copy; `validate` decides whether a record may be used at all.
#pragma once

#include <cstdint>
#include <string>

#include "build_settings.h"

namespace vl {

struct Settings {
  std::string host = build::kDefaultHost;  // host name or dotted IPv4 address of the headset
  std::string user = "steamos";            // SSH user name
  std::string preset = "ultrafast";        // H.264 encoder preset on the headset
  std::string rtmpTarget;                  // RTMP(S) address with stream key; empty: no publishing
  int32_t rtmpKbps = 4000;                 // RTMP video bitrate in kbit/s
  int32_t appearance = 0;                  // 0 follow Windows, 1 light, 2 dark
  int32_t sshPort = 22;                    // headset's SSH port
  int32_t port = 8090;                     // UDP port on this PC that receives the stream
  int32_t height = 0;                      // 0 native, 480 or 720
  int32_t fps = 20;                        // 15, 20 or 30
  int32_t crf = 23;                        // 18 to 35
  int32_t mix = 65;                        // microphone share of the audio mix, percent
  int32_t audioQuality = 0;                // 0 efficient, 1 balanced, 2 high
  bool usb = false;                        // adb over USB instead of SSH
  bool audio = false;                      // carry audio at all
  bool game = true;                        // include game audio
  bool microphone = true;                  // include the headset microphone
  bool headset = true;                     // record on the headset and download the file
  bool recordingOnly = false;              // record on the headset without a preview stream

  // Returns when the record is usable; otherwise throws std::runtime_error with the message of
  // the first failing rule (the text the user sees). Changes nothing.
  void validate() const;
};

}  // namespace vl
