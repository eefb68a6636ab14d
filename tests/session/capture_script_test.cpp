/*
 * Pins the exact ffmpeg arguments and shell script text generated from Settings.
 * buildCaptureFragments turns the settings into audio input, audio output and video output
 * strings; buildCaptureScript checks the settings, puts those strings and other values in place of
 * the template's placeholders, and starts the result with a VL_RTMP_TARGET line. Whole strings are
 * compared, because one changed blank or quote can alter how the shell splits the command. The
 * expected pieces shared by several cases are the constants below.
 */
#include "native/session/capture_script.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <locale>
#include <stdexcept>
#include <string>

namespace vl {
namespace {

// The single quotes belong to the value, since the fragment is pasted into shell text.
const std::string kGame =
    "'alsa_loopback_device.stereo.alsa_output.platform-sound.HiFi__Speaker__sink.monitor'";
const std::string kMic = "'alsa_loopback_device.alsa_input.platform-sound.HiFi__Mic__source'";
// Input pieces end in a blank so that they can be joined directly.
const std::string kPulse = "-f pulse -thread_queue_size 1024 ";
// Expected on the inputs only at audio quality 0 without an RTMP target; with a target the inputs
// carry no rate or channel options.
const std::string kLow = "-sample_rate 24000 -channels 1 ";
// Input 0 is the video, so game and microphone are inputs 1 and 2. A mix of 65 gives the
// microphone 65 / 100 = 0.65 and the game the remaining 0.35. With normalize=0, amix adds the
// inputs without scaling them again, so these volumes hold.
const std::string kMixGraph =
    "'[1:a]volume=0.350000[game];[2:a]volume=0.650000[mic];[game][mic]amix=inputs=2:duration="
    "longest:dropout_transition=0:normalize=0[a]'";
// Without an RTMP target, quality is set by -crf and the key frame interval equals the frame rate:
// 20 frames at 20 fps, one second. Setting -sc_threshold to 0 stops extra key frames at scene
// cuts.
const std::string kVideoDefault =
    "-c:v libx264 -preset ultrafast -crf 23 -pix_fmt yuv420p -r 20 -g 20 -keyint_min 20 "
    "-sc_threshold 0";
const std::string kRtmp = "rtmp://198.18.0.1/live/secret-key";

// Each case starts from default Settings, and change applies only what differs from them.
struct FragmentCase {
  const char* label;
  std::function<void(Settings&)> change;
  std::string audioInputs, audioOutputs, videoOutputs;
};

class Fragments : public testing::TestWithParam<FragmentCase> {};

TEST_P(Fragments, AreExact) {
  const FragmentCase& c = GetParam();
  Settings s;
  c.change(s);
  const CaptureFragments f = buildCaptureFragments(s);
  EXPECT_EQ(f.audioInputs, c.audioInputs);
  EXPECT_EQ(f.audioOutputs, c.audioOutputs);
  EXPECT_EQ(f.videoOutputs, c.videoOutputs);
}

// Turns on both sources, which is what brings the volume and amix graph into the output; a single
// source goes through anull instead.
void both(Settings& s) { s.audio = true; s.game = true; s.microphone = true; }

// An RTMP target replaces -crf with a fixed bit rate: minimum and maximum equal the target, the
// buffer is twice that (4000k gives 8000k) and key frames are two seconds apart. Its audio is
// 128k, 48000 Hz stereo at each quality tested. Otherwise quality 0, 1 and 2 give 64k, 128k and
// 192k, and quality 2 leaves out the fast coder. The scale filter uses the smaller of input and
// chosen height, so it never enlarges, and -2 keeps the width even. Mix 0 and 100 silence one
// source but keep both inputs in the graph.
INSTANTIATE_TEST_SUITE_P(
    Table, Fragments,
    testing::Values(
        FragmentCase{"defaults", [](Settings&) {}, "", "-map 0:v -an", kVideoDefault},
        FragmentCase{"mixQuality0", [](Settings& s) { both(s); s.audioQuality = 0; s.mix = 65; },
                     kPulse + kLow + "-i " + kGame + " " + kPulse + kLow + "-i " + kMic + " ",
                     "-filter_complex " + kMixGraph +
                         " -map 0:v -map '[a]' -c:a aac -aac_coder fast -b:a 64k -ar 24000 -ac 1",
                     kVideoDefault},
        FragmentCase{"height720Rtmp",
                     [](Settings& s) { s.height = 720; s.rtmpTarget = kRtmp; s.rtmpKbps = 4000; },
                     "-f lavfi -i anullsrc=r=48000:cl=stereo",
                     "-map 0:v -map 1:a -c:a aac -b:a 128k -ar 48000 -ac 2",
                     "-vf 'scale=-2:min(ih\\,720)' -c:v libx264 -preset ultrafast -b:v 4000k "
                     "-minrate 4000k -maxrate 4000k -bufsize 8000k -pix_fmt yuv420p -r 20 -g 40 "
                     "-keyint_min 40 -sc_threshold 0"},
        FragmentCase{"audioWithoutSources",
                     [](Settings& s) { s.audio = true; s.game = false; s.microphone = false; },
                     "", "-map 0:v -an", kVideoDefault},
        FragmentCase{"audioWithoutSourcesRtmp",
                     [](Settings& s) { s.audio = true; s.game = false; s.microphone = false;
                                       // The same settings without a target give -an. With one,
                                       // anullsrc supplies a silent track as input 1, so the
                                       // stream still has audio.
                                       s.rtmpTarget = kRtmp; },
                     "-f lavfi -i anullsrc=r=48000:cl=stereo",
                     "-map 0:v -map 1:a -c:a aac -b:a 128k -ar 48000 -ac 2",
                     "-c:v libx264 -preset ultrafast -b:v 4000k -minrate 4000k -maxrate 4000k "
                     "-bufsize 8000k -pix_fmt yuv420p -r 20 -g 40 -keyint_min 40 -sc_threshold 0"},
        FragmentCase{"micOnlyQuality1",
                     [](Settings& s) { s.audio = true; s.game = false; s.audioQuality = 1; },
                     kPulse + "-i " + kMic + " ",
                     "-filter_complex '[1:a]anull[a]' -map 0:v -map '[a]' -c:a aac -aac_coder fast "
                     "-b:a 128k -ar 48000 -ac 2",
                     kVideoDefault},
        FragmentCase{"gameOnlyQuality2",
                     [](Settings& s) { s.audio = true; s.microphone = false; s.audioQuality = 2; },
                     kPulse + "-i " + kGame + " ",
                     "-filter_complex '[1:a]anull[a]' -map 0:v -map '[a]' -c:a aac -b:a 192k -ar 48000 "
                     "-ac 2",
                     kVideoDefault},
        FragmentCase{"mix0", [](Settings& s) { both(s); s.mix = 0; s.audioQuality = 2; },
                     kPulse + "-i " + kGame + " " + kPulse + "-i " + kMic + " ",
                     "-filter_complex '[1:a]volume=1.000000[game];[2:a]volume=0.000000[mic];[game]"
                     "[mic]amix=inputs=2:duration=longest:dropout_transition=0:normalize=0[a]' -map "
                     "0:v -map '[a]' -c:a aac -b:a 192k -ar 48000 -ac 2",
                     kVideoDefault},
        FragmentCase{"mix100", [](Settings& s) { both(s); s.mix = 100; s.audioQuality = 1; },
                     kPulse + "-i " + kGame + " " + kPulse + "-i " + kMic + " ",
                     "-filter_complex '[1:a]volume=0.000000[game];[2:a]volume=1.000000[mic];[game]"
                     "[mic]amix=inputs=2:duration=longest:dropout_transition=0:normalize=0[a]' -map "
                     "0:v -map '[a]' -c:a aac -aac_coder fast -b:a 128k -ar 48000 -ac 2",
                     kVideoDefault},
        FragmentCase{"rtmpQuality0",
                     [](Settings& s) { both(s); s.audioQuality = 0; s.rtmpTarget = kRtmp;
                                       // The crf value has no effect once a target is set, while
                                       // the preset still applies. 500 kbps gives a 1000k buffer,
                                       // and 30 fps gives a key frame interval of 60.
                                       s.fps = 30; s.crf = 30; s.rtmpKbps = 500; s.preset = "fast"; },
                     kPulse + "-i " + kGame + " " + kPulse + "-i " + kMic + " ",
                     "-filter_complex " + kMixGraph +
                         " -map 0:v -map '[a]' -c:a aac -aac_coder fast -b:a 128k -ar 48000 -ac 2",
                     "-c:v libx264 -preset fast -b:v 500k -minrate 500k -maxrate 500k -bufsize 1000k "
                     "-pix_fmt yuv420p -r 30 -g 60 -keyint_min 60 -sc_threshold 0"},
        FragmentCase{"rtmpQuality2Height480",
                     [](Settings& s) { s.audio = true; s.microphone = false; s.audioQuality = 2;
                                       // Quality 2 has no fast coder here either, though its bit
                                       // rate drops to 128k. At 15 fps the key frame interval is
                                       // 30.
                                       s.rtmpTarget = kRtmp; s.height = 480; s.fps = 15; },
                     kPulse + "-i " + kGame + " ",
                     "-filter_complex '[1:a]anull[a]' -map 0:v -map '[a]' -c:a aac -b:a 128k -ar 48000 "
                     "-ac 2",
                     "-vf 'scale=-2:min(ih\\,480)' -c:v libx264 -preset ultrafast -b:v 4000k -minrate "
                     "4000k -maxrate 4000k -bufsize 8000k -pix_fmt yuv420p -r 15 -g 30 -keyint_min 30 "
                     "-sc_threshold 0"}),
    [](const testing::TestParamInfo<FragmentCase>& info) { return std::string(info.param.label); });

// The short tags and bars show which placeholder a wrong or empty value came from.
const std::string kAllPlaceholders =
    "R=__STATUS_REDIRECT__|O=__RECORDING_ONLY__|T=__STREAM_TARGET__|F=__VIDEO_FPS__|"
    "AI=__AUDIO_INPUTS__|AO=__AUDIO_OUTPUTS__|VO=__VIDEO_OUTPUTS__";

// The target is quoted because a bare ? is a wildcard to the shell. The VL_RTMP_TARGET line is
// present, with an empty value, even when no target is set.
TEST(CaptureScript, NetworkModeFillsEveryPlaceholder) {
  Settings s;
  s.port = 9001;
  EXPECT_EQ(buildCaptureScript(s, kAllPlaceholders, "198.18.0.1"),
            "VL_RTMP_TARGET=''\nR=|O=0|T='udp://198.18.0.1:9001?pkt_size=1316'|F=20|AI=|"
            "AO=-map 0:v -an|VO=" + kVideoDefault);
}

// Over USB the stream goes to pipe:1, which is standard output, so status text is redirected to
// standard error to keep it out of the video data. The host argument is empty because this target
// does not use it.
TEST(CaptureScript, UsbRecordingOnlyWithRtmpLine) {
  Settings s;
  s.usb = true;
  s.recordingOnly = true;
  s.fps = 30;
  const std::string script = buildCaptureScript(s, "__STATUS_REDIRECT__ __RECORDING_ONLY__ "
                                                   "__STREAM_TARGET__ __VIDEO_FPS__", "");
  EXPECT_EQ(script, "VL_RTMP_TARGET=''\n>&2 1 'pipe:1' 30");
}

// Every occurrence of a known placeholder is filled, unknown ones stay as they are, and an empty
// template still yields the first line.
TEST(CaptureScript, PlaceholdersTwiceAndTextAroundThem) {
  Settings s;
  EXPECT_EQ(buildCaptureScript(s, "a__VIDEO_FPS__b__VIDEO_FPS__c __UNKNOWN__", "10.0.0.2"),
            "VL_RTMP_TARGET=''\na20b20c __UNKNOWN__");
  EXPECT_EQ(buildCaptureScript(s, "", "10.0.0.2"), "VL_RTMP_TARGET=''\n");
}

TEST(CaptureScript, LaterPassesSeeEarlierValues) {
  // A value that names a later placeholder is replaced by that later pass.
  Settings s;
  // The redirect is empty in network mode, so removing it joins the text around it into
  // __VIDEO_FPS__, which then becomes 20. The host, inserted as __VIDEO_FPS__ by the stream target
  // pass, becomes 20 in the same way. Changing the order of the passes would change this result.
  EXPECT_EQ(buildCaptureScript(s, "__VIDEO___STATUS_REDIRECT__FPS__ __STREAM_TARGET__", "__VIDEO_FPS__"),
            "VL_RTMP_TARGET=''\n20 'udp://20:8090?pkt_size=1316'");
}

// The target's own text must reach the script unchanged, so the placeholder passes must not run
// over the VL_RTMP_TARGET line.
TEST(CaptureScript, RtmpTargetIsQuotedAndNotFilled) {
  Settings s;
  s.rtmpTarget = "rtmp://198.18.0.1/live/__VIDEO_FPS__";
  const std::string script = buildCaptureScript(s, "x", "198.18.0.1");
  EXPECT_EQ(script, "VL_RTMP_TARGET='rtmp://198.18.0.1/live/__VIDEO_FPS__'\nx");
}

TEST(CaptureScript, InvalidSettingsThrowValidationMessage) {
  Settings s;
  // buildCaptureScript validates the settings itself, so a frame rate of 60 is refused before any
  // script text is returned.
  s.fps = 60;
  try {
    buildCaptureScript(s, "__VIDEO_FPS__", "10.0.0.2");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Invalid capture settings.");
  }
}

TEST(CaptureScript, VolumesIgnoreTheUserLocale) {
  // A locale with a decimal comma, where the system has one installed.
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // The new locale owns the Comma facet and deletes it, so there is no delete here. The call
  // returns the previous global locale, which is kept for restoring.
  const std::locale old = std::locale::global(std::locale(std::locale::classic(), new Comma));
  Settings s;
  both(s);
  const CaptureFragments f = buildCaptureFragments(s);
  // Restored before the check, so that neither the failure output nor later tests run with the
  // comma.
  std::locale::global(old);
  // A comma would break the graph, since ffmpeg reads it as the separator between filters. The
  // value 0.35 comes from the default mix of 65.
  EXPECT_NE(f.audioOutputs.find("volume=0.350000[game]"), std::string::npos) << f.audioOutputs;
}

}  // namespace
}  // namespace vl
