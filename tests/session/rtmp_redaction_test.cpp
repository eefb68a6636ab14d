/*
 * Runs a table of messages through redactRtmpTarget and checks that the scheme and host of the
 * target survive while its port, path and key become one placeholder, whether the message holds
 * the whole URL, the path or the key alone.
 */
#include "native/session/rtmp_redaction.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(RtmpRedaction, Table) {
  const std::string t = "rtmp://live.example.net:1935/app/sk_Abc123secret";
  struct Case { std::string text, target, expected; };
  const Case cases[] = {
      {"[tee] Slave '[f=flv]" + t + "': error opening", t,
       "[tee] Slave '[f=flv]rtmp://live.example.net/<redacted>': error opening"},
      {t + " and " + t, t, "rtmp://live.example.net/<redacted> and rtmp://live.example.net/<redacted>"},
      {"Publishing app/sk_Abc123secret failed", t, "Publishing <redacted> failed"},
      {"stream sk_Abc123secret rejected", t, "stream <redacted> rejected"},
      {"rtmps://198.18.0.1/live/key1 down", "rtmps://198.18.0.1/live/key1",
       "rtmps://198.18.0.1/<redacted> down"},
      {"nothing secret here", t, "nothing secret here"},
      {"with no target", "", "with no target"},
  };
  for (const Case& c : cases) {
    const std::string got = redactRtmpTarget(c.text, c.target);
    EXPECT_EQ(got, c.expected);
    // An empty target names nothing to hide, so that row checks only that the text is unchanged.
    if (!c.target.empty()) {
      EXPECT_EQ(got.find("sk_Abc123secret"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace vl
