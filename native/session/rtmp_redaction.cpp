#include "native/session/rtmp_redaction.h"

#include "native/session/event.h"

namespace vl {
namespace {

// Letters, digits, the underscore and the bytes of multi-byte UTF-8 characters.
bool isWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool foundAt(const std::string& text, std::size_t at, const std::string& find) {
  return !find.empty() && text.compare(at, find.size(), find) == 0;
}

// A short key such as "0" or "live" is also part of capture names and ordinary words.
bool wholeWordAt(const std::string& text, std::size_t at, const std::string& find) {
  return foundAt(text, at, find) && (at == 0 || !isWordByte(text[at - 1])) &&
         (at + find.size() == text.size() || !isWordByte(text[at + find.size()]));
}

}  // namespace

std::string redactRtmpTarget(const std::string& text, const std::string& target) {
  if (target.empty()) return text;
  const std::size_t scheme = target.find("://");
  const std::size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t pathStart = target.find('/', hostStart);
  std::string host = target.substr(0, pathStart);
  const std::size_t port = host.find(':', hostStart);
  if (port != std::string::npos) host.erase(port);
  // ffmpeg and servers also print the application path or the stream name alone.
  const std::string path = pathStart == std::string::npos ? std::string() : target.substr(pathStart + 1);
  const std::size_t lastSlash = path.rfind('/');
  const std::string key = lastSlash == std::string::npos ? path : path.substr(lastSlash + 1);

  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (foundAt(text, i, target)) {
      out += host + kRedactionMark;
      i += target.size();
    } else if (wholeWordAt(text, i, path)) {
      out += "<redacted>";
      i += path.size();
    } else if (wholeWordAt(text, i, key)) {
      out += "<redacted>";
      i += key.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string redactEventText(int type, std::string text, const std::string& target) {
  return type == Error ? redactRtmpTarget(text, target) : text;
}

}  // namespace vl
