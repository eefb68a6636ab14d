#include "native/session/rtmp_redaction.h"

#include <gtest/gtest.h>

#include "native/session/event.h"

namespace vl {
namespace {

TEST(RtmpRedaction, Table) {
  const std::string t = "rtmp://live.example.net:1935/app/sk_Abc123secret";
  const std::string capture = "Vistrel-2025-06-01_10-00-00+0100-0123abcd-ABCD-4ef0-9a1b-23456789abcd.mp4";
  struct Case { int type; std::string target, text, expected; };
  const Case cases[] = {
      // A failing target shows no key, in any of the forms ffmpeg and servers print it.
      {Error, t, "[tee] Slave '[f=flv]" + t + "': error opening",
       "[tee] Slave '[f=flv]rtmp://live.example.net/<redacted>': error opening"},
      {Error, t, t + " and " + t, "rtmp://live.example.net/<redacted> and rtmp://live.example.net/<redacted>"},
      {Error, t, "Publishing app/sk_Abc123secret failed", "Publishing <redacted> failed"},
      {Error, t, "stream sk_Abc123secret rejected\nsk_Abc123secret", "stream <redacted> rejected\n<redacted>"},
      {Error, "rtmps://198.18.0.1/live/key1", "rtmps://198.18.0.1/live/key1 down", "rtmps://198.18.0.1/<redacted> down"},
      {Error, "rtmp://h/app/k1", "key 'k1': rejected", "key '<redacted>': rejected"},
      {Error, t, "nothing secret here", "nothing secret here"},
      {Error, "", "with no target", "with no target"},
      // The mark itself is never searched again, whatever the key.
      {Error, "rtmp://h/redacted", "rtmp://h/redacted failed", "rtmp://h/<redacted> failed"},
      // The key and the path only as whole words, never a fragment of another word.
      {Error, "rtmp://h/live", "Delivery of live stream", "Delivery of <redacted> stream"},
      {Error, "rtmp://192.168.1.10/0", "Recording " + capture + " failed", "Recording " + capture + " failed"},
      {Error, "rtmp://h/app/caf\xC3\xA9", "d\xC3\xA9" "caf\xC3\xA9s", "d\xC3\xA9" "caf\xC3\xA9s"},
      // Texts that carry no words of the script or ffmpeg pass unchanged.
      {HeadsetRecorded, "rtmp://192.168.1.10/0", capture, capture},
      {HeadsetRecording, "rtmp://h/live", "live", "live"},
      {FileSaved, "rtmp://192.168.1.10/live/test", "C:\\Users\\me\\Videos\\test\\clip.mp4",
       "C:\\Users\\me\\Videos\\test\\clip.mp4"},
      {Started, "rtmp://h/video", "Waiting for video\xE2\x80\xA6", "Waiting for video\xE2\x80\xA6"},
      {TaskResult, "rtmp://h/app/key1", "LIBRARY\nkey1", "LIBRARY\nkey1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(redactEventText(c.type, c.text, c.target), c.expected) << c.type << " " << c.target;
  }
}

}  // namespace
}  // namespace vl
