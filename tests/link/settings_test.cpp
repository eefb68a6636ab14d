/*
 * Checks which vl::Settings records validate() accepts, which message it throws for the others,
 * and what default, copied and moved records hold. Each table row changes a fresh default record,
 * so it names just the members that matter to it. check() turns the outcome into a string, either
 * the thrown message or an empty one, to compare with the constants defined first. A new limit,
 * wording or order of checks in the settings code has to be matched here.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "build_settings.h"
#include "native/link/settings.h"

namespace {

// Expected when the target has the wrong shape. The rows ask for a lower-case scheme, a host, at
// most five port digits, a path with more than the slash, and 2048 characters at most. Blanks,
// tabs, non-ASCII bytes and characters such as # and | are refused, while ~ and %20 pass. An empty
// target means no stream and is accepted.
const std::string kRtmpMessage =
    "Enter a complete rtmp:// or rtmps:// address including the stream key. Percent-encode "
    "spaces and special characters.";
const std::string kPortRtmp = "Invalid RTMP port.";
// The literal is split after \x93 because a hex escape takes in the hex digits that follow;
// unsplit, 20000 would become part of it. The limit counts only with a target set: 0 kbps passes
// without one.
const std::string kBitrate = "RTMP bitrate must be 500\xe2\x80\x93" "20000 kbps.";
const std::string kRecordingOnly = "Turn off Recording only to publish an RTMP stream.";
// Used when the name as a whole has acceptable characters and length but a label is wrong: empty,
// over 63 characters, or with a hyphen at either end. One trailing dot is allowed, two are not. A
// bad first character, as in -frame.local, gets hostMessage() instead.
const std::string kHostName = "Invalid hostname.";
const std::string kIpv4 = "Invalid IPv4 address.";
const std::string kUser = "Enter a valid SSH username.";
// Both port and sshPort report this text, although it speaks of UDP. The split literal keeps 65535
// out of the hex escape.
const std::string kPort = "UDP port must be 1\xe2\x80\x93" "65535.";
// Shared by height, fps, crf, mix and audioQuality, so the row's name tells them apart. Height and
// fps take listed values, not ranges: 600 and 25 fail although they lie between accepted ones.
const std::string kCapture = "Invalid capture settings.";
// The preset must match a known word in full and in case, so Ultrafast and ultrafastx fail.
const std::string kPreset = "Invalid encoder preset.";

// Built from the build's default host, so the expected text follows a changed default.
std::string hostMessage() {
  return std::string("Enter a host name such as ") + vl::build::kDefaultHost + " or an IPv4 address.";
}

// Returns the validation message, or "" when the record passes.
std::string check(const vl::Settings& s) {
  // Only std::runtime_error is turned into text; an exception of another type leaves the function
  // and fails the test.
  try {
    s.validate();
    return "";
  } catch (const std::runtime_error& e) {
    return e.what();
  }
}

// `length` characters of dot-separated labels of up to 63 characters.
std::string hostOfLength(size_t length) {
  // For 253 the loop makes labels of 63, 63, 63 and 61 letters with three dots; for 254 the last
  // one has 62. The labels stay valid, so total length alone decides those rows. length must be at
  // least 1, since back() needs a character.
  std::string h;
  while (h.size() < length) {
    if (!h.empty()) {
      h.push_back('.');
    }
    h += std::string(std::min<size_t>(63, length - h.size()), 'a');
  }
  if (h.back() == '.') {
    h.back() = 'b';
  }
  return h;
}

std::string rtmpOfLength(size_t length) {
  // This prefix has 28 characters, so 2048 adds 2020 k's. A length below 28 would wrap the
  // unsigned subtraction and ask for a huge string.
  std::string t = "rtmp://live.example.com/app/";
  t += std::string(length - t.size(), 'k');
  return t;
}

// Names may repeat, for example port 0 for the RTMP address and for the UDP port; the expected
// message then shows which row failed.
struct Case {
  const char* name;
  std::function<void(vl::Settings&)> change;
  std::string message;  // "" means the record passes
};

// The closing rows break two members at once and expect the message of the one checked first: the
// target comes before the host, the user before the ports, the ports before the capture values and
// those before the preset.
TEST(SettingsValidate, EdgeCases) {
  const Case cases[] = {
      {"defaults", [](vl::Settings&) {}, ""},
      {"no target, bitrate 0", [](vl::Settings& s) { s.rtmpKbps = 0; }, ""},
      {"bitrate 499", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a/k"; s.rtmpKbps = 499; }, kBitrate},
      {"bitrate 20001", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a/k"; s.rtmpKbps = 20001; }, kBitrate},
      {"bitrate -1", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a/k"; s.rtmpKbps = -1; }, kBitrate},
      {"bitrate 500", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a/k"; s.rtmpKbps = 500; }, ""},
      {"bitrate 20000", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a/k"; s.rtmpKbps = 20000; }, ""},
      {"rtmps", [](vl::Settings& s) { s.rtmpTarget = "rtmps://live-1.example.com:443/app/key?x=%20"; }, ""},
      {"target 2048", [](vl::Settings& s) { s.rtmpTarget = rtmpOfLength(2048); }, ""},
      {"target 2049", [](vl::Settings& s) { s.rtmpTarget = rtmpOfLength(2049); }, kRtmpMessage},
      {"blank", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a/live key"; }, kRtmpMessage},
      {"tab", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a/live\tkey"; }, kRtmpMessage},
      {"non-ASCII", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a/k\xc3\xa9"; }, kRtmpMessage},
      {"upper-case scheme", [](vl::Settings& s) { s.rtmpTarget = "RTMP://a/key"; }, kRtmpMessage},
      {"other scheme", [](vl::Settings& s) { s.rtmpTarget = "http://a/key"; }, kRtmpMessage},
      {"no path", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a"; }, kRtmpMessage},
      {"only slash", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a/"; }, kRtmpMessage},
      {"only slash after port", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a:1935/"; }, kRtmpMessage},
      {"no host", [](vl::Settings& s) { s.rtmpTarget = "rtmp:///key"; }, kRtmpMessage},
      {"at sign in host", [](vl::Settings& s) { s.rtmpTarget = "rtmp://u@a/key"; }, kRtmpMessage},
      {"colon without digits", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a:/key"; }, kRtmpMessage},
      {"six-digit port", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a:100000/key"; }, kRtmpMessage},
      {"two ports", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a:1:2/key"; }, kRtmpMessage},
      {"single quote", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a/k'ey"; }, kRtmpMessage},
      {"hash", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a/k#ey"; }, kRtmpMessage},
      {"bar", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a/k|ey"; }, kRtmpMessage},
      {"backslash", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a/k\\ey"; }, kRtmpMessage},
      {"bracket", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a/k]ey"; }, kRtmpMessage},
      {"open bracket", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a/k[ey"; }, kRtmpMessage},
      {"DEL", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a/k\x7f"; }, kRtmpMessage},
      {"tilde", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a/~k"; }, ""},
      {"colon in path", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a/app:0/key"; }, ""},
      {"port and colon in path", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a:1935/x:99999/k"; }, ""},
      {"port 1", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a:1/key"; }, ""},
      {"port 65535", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a:65535/key"; }, ""},
      {"port 0", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a:0/key"; }, kPortRtmp},
      {"port 00000", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a:00000/key"; }, kPortRtmp},
      {"port 65536", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a:65536/key"; }, kPortRtmp},
      {"port 99999", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a:99999/key"; }, kPortRtmp},
      {"recording only", [](vl::Settings& s) { s.rtmpTarget = "rtmp://a/key"; s.recordingOnly = true; }, kRecordingOnly},
      {"recording only, bad port",
       [](vl::Settings& s) { s.rtmpTarget = "rtmp://a:0/key"; s.recordingOnly = true; }, kPortRtmp},
      {"recording only, no target", [](vl::Settings& s) { s.recordingOnly = true; }, ""},
      {"host 253", [](vl::Settings& s) { s.host = hostOfLength(253); }, ""},
      {"host 254", [](vl::Settings& s) { s.host = hostOfLength(254); }, hostMessage()},
      {"empty host", [](vl::Settings& s) { s.host = ""; }, hostMessage()},
      {"leading hyphen", [](vl::Settings& s) { s.host = "-frame.local"; }, hostMessage()},
      {"leading dot", [](vl::Settings& s) { s.host = ".local"; }, hostMessage()},
      {"underscore", [](vl::Settings& s) { s.host = "steam_frame"; }, hostMessage()},
      {"blank in host", [](vl::Settings& s) { s.host = "steam frame"; }, hostMessage()},
      {"label ends in hyphen", [](vl::Settings& s) { s.host = "steam-.local"; }, kHostName},
      {"label starts with hyphen", [](vl::Settings& s) { s.host = "steam.-local"; }, kHostName},
      {"label 63", [](vl::Settings& s) { s.host = std::string(63, 'a') + ".local"; }, ""},
      {"label 64", [](vl::Settings& s) { s.host = std::string(64, 'a') + ".local"; }, kHostName},
      {"two dots", [](vl::Settings& s) { s.host = "steam..local"; }, kHostName},
      {"two trailing dots", [](vl::Settings& s) { s.host = "steam.local.."; }, kHostName},
      {"trailing dot", [](vl::Settings& s) { s.host = "steam.local."; }, ""},
      {"IPv4 223.255.255.255", [](vl::Settings& s) { s.host = "223.255.255.255"; }, ""},
      {"IPv4 trailing dot", [](vl::Settings& s) { s.host = "10.0.0.1."; }, ""},
      {"IPv4 leading zeros", [](vl::Settings& s) { s.host = "010.000.00.001"; }, ""},
      {"IPv4 0.1.2.3", [](vl::Settings& s) { s.host = "0.1.2.3"; }, kIpv4},
      {"IPv4 224.0.0.1", [](vl::Settings& s) { s.host = "224.0.0.1"; }, kIpv4},
      {"IPv4 three labels", [](vl::Settings& s) { s.host = "10.0.0"; }, kIpv4},
      {"IPv4 five labels", [](vl::Settings& s) { s.host = "10.0.0.1.5"; }, kIpv4},
      {"IPv4 256", [](vl::Settings& s) { s.host = "10.0.0.256"; }, kIpv4},
      {"IPv4 four digits", [](vl::Settings& s) { s.host = "1.2.3.0004"; }, kIpv4},
      {"IPv4 plain number", [](vl::Settings& s) { s.host = "3232235777"; }, kIpv4},
      {"IPv4 empty label", [](vl::Settings& s) { s.host = "1..2.3"; }, kHostName},
      {"digits with a letter", [](vl::Settings& s) { s.host = "10.0.0.1a"; }, ""},
      {"user 64", [](vl::Settings& s) { s.user = "_" + std::string(62, 'u') + "-"; }, ""},
      {"user 65", [](vl::Settings& s) { s.user = std::string(65, 'u'); }, kUser},
      {"empty user", [](vl::Settings& s) { s.user = ""; }, kUser},
      {"user with dot", [](vl::Settings& s) { s.user = "steam.os"; }, kUser},
      {"user starts with hyphen", [](vl::Settings& s) { s.user = "-steamos"; }, kUser},
      {"appearance 2", [](vl::Settings& s) { s.appearance = 2; }, ""},
      {"appearance 3", [](vl::Settings& s) { s.appearance = 3; }, "Invalid appearance"},
      {"appearance -1", [](vl::Settings& s) { s.appearance = -1; }, "Invalid appearance"},
      {"port 0", [](vl::Settings& s) { s.port = 0; }, kPort},
      {"port 65536", [](vl::Settings& s) { s.port = 65536; }, kPort},
      {"port 65535", [](vl::Settings& s) { s.port = 65535; s.sshPort = 1; }, ""},
      {"sshPort 0", [](vl::Settings& s) { s.sshPort = 0; }, kPort},
      {"sshPort 65536", [](vl::Settings& s) { s.sshPort = 65536; }, kPort},
      {"height 480", [](vl::Settings& s) { s.height = 480; s.fps = 15; }, ""},
      {"height 720", [](vl::Settings& s) { s.height = 720; s.fps = 30; }, ""},
      {"height 1080", [](vl::Settings& s) { s.height = 1080; }, kCapture},
      {"height 600", [](vl::Settings& s) { s.height = 600; }, kCapture},
      {"height -480", [](vl::Settings& s) { s.height = -480; }, kCapture},
      {"fps 60", [](vl::Settings& s) { s.fps = 60; }, kCapture},
      {"fps 25", [](vl::Settings& s) { s.fps = 25; }, kCapture},
      {"fps 0", [](vl::Settings& s) { s.fps = 0; }, kCapture},
      {"crf 17", [](vl::Settings& s) { s.crf = 17; }, kCapture},
      {"crf 18", [](vl::Settings& s) { s.crf = 18; }, ""},
      {"crf 35", [](vl::Settings& s) { s.crf = 35; }, ""},
      {"crf 36", [](vl::Settings& s) { s.crf = 36; }, kCapture},
      {"mix 0", [](vl::Settings& s) { s.mix = 0; }, ""},
      {"mix 100", [](vl::Settings& s) { s.mix = 100; }, ""},
      {"mix 101", [](vl::Settings& s) { s.mix = 101; }, kCapture},
      {"mix -1", [](vl::Settings& s) { s.mix = -1; }, kCapture},
      {"audioQuality 2", [](vl::Settings& s) { s.audioQuality = 2; }, ""},
      {"audioQuality 3", [](vl::Settings& s) { s.audioQuality = 3; }, kCapture},
      {"audioQuality -1", [](vl::Settings& s) { s.audioQuality = -1; }, kCapture},
      {"preset superfast", [](vl::Settings& s) { s.preset = "superfast"; }, ""},
      {"preset veryfast", [](vl::Settings& s) { s.preset = "veryfast"; }, ""},
      {"preset fast", [](vl::Settings& s) { s.preset = "fast"; }, ""},
      {"preset medium", [](vl::Settings& s) { s.preset = "medium"; }, ""},
      {"preset capital", [](vl::Settings& s) { s.preset = "Ultrafast"; }, kPreset},
      {"preset other word", [](vl::Settings& s) { s.preset = "slow"; }, kPreset},
      {"preset partial", [](vl::Settings& s) { s.preset = "ultrafastx"; }, kPreset},
      {"empty preset", [](vl::Settings& s) { s.preset = ""; }, kPreset},
      {"host before preset", [](vl::Settings& s) { s.host = "a_b"; s.preset = "x"; }, hostMessage()},
      {"target before host", [](vl::Settings& s) { s.host = ""; s.rtmpTarget = "x"; }, kRtmpMessage},
      {"user before port", [](vl::Settings& s) { s.user = ""; s.port = 0; }, kUser},
      {"port before capture", [](vl::Settings& s) { s.sshPort = 0; s.fps = 1; }, kPort},
      {"capture before preset", [](vl::Settings& s) { s.crf = 0; s.preset = ""; }, kCapture},
  };
  for (const Case& c : cases) {
    vl::Settings s;
    c.change(s);
    const vl::Settings before = s;
    EXPECT_EQ(check(s), c.message) << c.name;
    EXPECT_EQ(s.host, before.host) << c.name;
    EXPECT_EQ(s.rtmpTarget, before.rtmpTarget) << c.name;
  }
}

TEST(Settings, DefaultsAndValueSemantics) {
  vl::Settings s;
  EXPECT_EQ(s.host, vl::build::kDefaultHost);
  // The default must not be empty, or finding host empty after the move below would prove nothing.
  EXPECT_FALSE(s.host.empty());
  EXPECT_EQ(s.user, "steamos");
  EXPECT_EQ(s.preset, "ultrafast");
  EXPECT_EQ(s.rtmpTarget, "");
  EXPECT_EQ(s.rtmpKbps, 4000);
  EXPECT_EQ(s.appearance, 0);
  EXPECT_EQ(s.sshPort, 22);
  EXPECT_EQ(s.port, 8090);
  EXPECT_EQ(s.height, 0);
  EXPECT_EQ(s.fps, 20);
  EXPECT_EQ(s.crf, 23);
  EXPECT_EQ(s.mix, 65);
  EXPECT_EQ(s.audioQuality, 0);
  EXPECT_FALSE(s.usb);
  EXPECT_FALSE(s.audio);
  EXPECT_TRUE(s.game);
  EXPECT_TRUE(s.microphone);
  EXPECT_TRUE(s.headset);
  EXPECT_FALSE(s.recordingOnly);
  s.rtmpTarget = "rtmp://a/key";
  s.fps = 30;
  vl::Settings copy = s;
  EXPECT_EQ(copy.rtmpTarget, "rtmp://a/key");
  EXPECT_EQ(copy.fps, 30);
  // The emptied strings checked below show a real move: without a move constructor, std::move(s)
  // would copy and s.host would keep the default.
  vl::Settings moved = std::move(s);
  EXPECT_EQ(moved.rtmpTarget, "rtmp://a/key");
  EXPECT_EQ(moved.host, vl::build::kDefaultHost);
  EXPECT_EQ(moved.fps, 30);
  EXPECT_TRUE(s.host.empty());  // NOLINT(bugprone-use-after-move): moved-from strings are empty
  EXPECT_TRUE(s.rtmpTarget.empty());
  // Moving an int copies it, so the source keeps 30.
  EXPECT_EQ(s.fps, 30);
}

}  // namespace
