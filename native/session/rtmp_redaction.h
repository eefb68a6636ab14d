// The RTMP target carries the stream key, a secret: texts shown to the user never contain it.
#pragma once

#include <string>

namespace vl {

inline constexpr const char* kRedactionMark = "/<redacted>";

// `text` with the target replaced by its scheme and host and a redaction mark, and the
// target's path and its stream key (the last path element) replaced by "<redacted>" where they
// stand as whole words. Inserted marks are not searched again. An empty target leaves the text
// unchanged.
std::string redactRtmpTarget(const std::string& text, const std::string& target);

// The text of an event of `type` as it may reach the user: Error texts, the only ones that
// carry the script's and ffmpeg's own words, redacted; every other text unchanged.
std::string redactEventText(int type, std::string text, const std::string& target);

}  // namespace vl
