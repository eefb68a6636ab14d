/*
 * Replaces the target in a text from the longest form to the shortest: the whole target, its path,
 * then the path's last part. Replacing a shorter form first would keep the longer ones from
 * matching.
 */
#include "native/session/rtmp_redaction.h"

#include "native/link/text.h"

namespace vl {

std::string redactRtmpTarget(std::string text, const std::string& target) {
  if (target.empty()) return text;
  const std::size_t scheme = target.find("://");
  const std::size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t pathStart = target.find('/', hostStart);
  std::string host = target.substr(0, pathStart);
  const std::size_t port = host.find(':', hostStart);
  // For "host:1935/live/abcd" the port is cut, so the whole target becomes "host/<redacted>"; the
  // path is "live/abcd" and its last part "abcd".
  if (port != std::string::npos) host.erase(port);
  replaceAll(text, target, host + kRedactionMark);
  if (pathStart != std::string::npos && pathStart + 1 < target.size()) {
    // ffmpeg and servers also print the application path or the stream name alone.
    const std::string path = target.substr(pathStart + 1);
    replaceAll(text, path, "<redacted>");
    const std::size_t lastSlash = path.rfind('/');
    const std::string key = lastSlash == std::string::npos ? path : path.substr(lastSlash + 1);
    if (key.size() >= 4) replaceAll(text, key, "<redacted>");
  }
  return text;
}

}  // namespace vl
