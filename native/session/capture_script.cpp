/*
 * Builds ffmpeg arguments as text and puts them into the script template. The fragments are first
 * written for plain recording or preview, then an RTMP target rewrites parts of them by text
 * replacement. The two steps are therefore tied together: the replacements find only the exact
 * wording produced earlier.
 */
#include "native/session/capture_script.h"

#include <locale>
#include <sstream>

#include "native/link/text.h"

namespace vl {
namespace {

void addAudioInput(std::string& inputs, const Settings& s, const char* device) {
  inputs += "-f pulse -thread_queue_size 1024 ";
  // The lowest quality captures 24 kHz mono at the source, except with RTMP, whose output is
  // raised to 48 kHz stereo further down.
  if (s.audioQuality == 0 && s.rtmpTarget.empty()) {
    inputs += "-sample_rate 24000 -channels 1 ";
  }
  inputs += "-i " + shellQuote(device) + " ";
}

}  // namespace

CaptureFragments buildCaptureFragments(const Settings& s) {
  s.validate();
  CaptureFragments f{"", "-map 0:v -an", ""};
  const bool audioOn = s.audio && (s.game || s.microphone);
  if (audioOn) {
    if (s.game) addAudioInput(f.audioInputs, s, kGameAudioSource);
    if (s.microphone) addAudioInput(f.audioInputs, s, kMicrophoneSource);
    // The volumes must carry a decimal point whatever the user's locale is.
    std::ostringstream graph;
    graph.imbue(std::locale::classic());
    graph.setf(std::ios::fixed);
    graph.precision(6);
    if (s.game && s.microphone) {
      // Input 0 is the video, so the game is input 1 and the microphone input 2, in the order they
      // were added. A mix of 30 gives volumes of 0.700000 and 0.300000; normalize=0 keeps amix
      // from scaling them again.
      graph << "[1:a]volume=" << static_cast<double>(100 - s.mix) / 100.0
            << "[game];[2:a]volume=" << static_cast<double>(s.mix) / 100.0
            << "[mic];[game][mic]amix=inputs=2:duration=longest:dropout_transition=0:normalize=0[a]";
    } else {
      // anull passes the single source through unchanged, so both branches end in the label [a]
      // that the mapping needs.
      graph << "[1:a]anull[a]";
    }
    f.audioOutputs = "-filter_complex " + shellQuote(graph.str()) + " -map 0:v -map '[a]' -c:a aac";
    if (s.audioQuality != 2) f.audioOutputs += " -aac_coder fast";
    const int kbps = s.audioQuality == 0 ? 64 : s.audioQuality == 1 ? 128 : 192;
    const int rate = s.audioQuality == 0 ? 24000 : 48000;
    const int channels = s.audioQuality == 0 ? 1 : 2;
    f.audioOutputs += " -b:a " + std::to_string(kbps) + "k -ar " + std::to_string(rate) +
                      " -ac " + std::to_string(channels);
  }
  if (s.height != 0) {
    // The escaped comma stays inside min() instead of separating filters. A height of 720 shrinks
    // a taller picture but never enlarges a smaller one, and -2 keeps the proportions with an even
    // width.
    f.videoOutputs += "-vf " + shellQuote("scale=-2:min(ih\\," + std::to_string(s.height) + ")") + " ";
  }
  const std::string fps = std::to_string(s.fps);
  // The key frame distance equals the frame rate, so there is one key frame per second, and scene
  // cuts add none.
  f.videoOutputs += "-c:v libx264 -preset " + s.preset + " -crf " + std::to_string(s.crf) +
                    " -pix_fmt yuv420p -r " + fps + " -g " + fps + " -keyint_min " + fps +
                    " -sc_threshold 0";
  if (!s.rtmpTarget.empty()) {
    if (audioOn) {
      // Quality 0 goes from 64k mono to 128k stereo and quality 2 from 192k to 128k; quality 1
      // already has these values.
      replaceAll(f.audioOutputs, "-b:a 64k -ar 24000 -ac 1", "-b:a 128k -ar 48000 -ac 2");
      replaceAll(f.audioOutputs, "-b:a 192k", "-b:a 128k");
    } else {
      // RTMP services expect an audio track: publish silence.
      f.audioInputs = "-f lavfi -i anullsrc=r=48000:cl=stereo";
      f.audioOutputs = "-map 0:v -map 1:a -c:a aac -b:a 128k -ar 48000 -ac 2";
    }
    const std::string k = std::to_string(s.rtmpKbps);
    // Constant quality gives way to a constant rate: 4500 becomes 4500k for all three rates and a
    // 9000k buffer.
    replaceAll(f.videoOutputs, "-crf " + std::to_string(s.crf),
               "-b:v " + k + "k -minrate " + k + "k -maxrate " + k + "k -bufsize " +
                   std::to_string(2 * s.rtmpKbps) + "k");
    const std::string gop = std::to_string(2 * s.fps);
    // At 30 fps the key frame distance grows from 30 to 60 frames, two seconds.
    replaceAll(f.videoOutputs, "-g " + fps + " -keyint_min " + fps,
               "-g " + gop + " -keyint_min " + gop);
  }
  return f;
}

std::string buildCaptureScript(const Settings& s, const std::string& templateText,
                               const std::string& pcAddress) {
  const CaptureFragments f = buildCaptureFragments(s);
  std::string script = templateText;
  // Over USB the standard output carries the stream, so status text has to go to standard error.
  replaceAll(script, "__STATUS_REDIRECT__", s.usb ? ">&2" : "");
  replaceAll(script, "__RECORDING_ONLY__", s.recordingOnly ? "1" : "0");
  replaceAll(script, "__STREAM_TARGET__",
             s.usb ? shellQuote("pipe:1")
                   : shellQuote("udp://" + pcAddress + ":" + std::to_string(s.port) +
                                "?pkt_size=1316"));
  replaceAll(script, "__VIDEO_FPS__", std::to_string(s.fps));
  replaceAll(script, "__AUDIO_INPUTS__", f.audioInputs);
  replaceAll(script, "__AUDIO_OUTPUTS__", f.audioOutputs);
  replaceAll(script, "__VIDEO_OUTPUTS__", f.videoOutputs);
  // Added after the replacements, so a target that happens to contain a placeholder stays as it
  // is.
  return "VL_RTMP_TARGET=" + shellQuote(s.rtmpTarget) + "\n" + script;
}

}  // namespace vl
