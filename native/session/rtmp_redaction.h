// The RTMP target carries the stream key, a secret: texts shown to the user never contain it.
#pragma once

#include <string>

namespace vl {

inline constexpr const char* kRedactionMark = "/<redacted>";

// `text` with the target replaced by its scheme and host and a redaction mark; the target's
// path and its stream key are also removed where they appear on their own. An empty target
// leaves the text unchanged.
std::string redactRtmpTarget(std::string text, const std::string& target);

}  // namespace vl
