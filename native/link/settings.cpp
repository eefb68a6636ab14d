/*
 * Checks a settings record rule by rule and throws at the first one broken, so the order of the
 * tests decides which message appears. The helpers only look at text and return a verdict or views
 * into it; `validate` alone picks the message. Later steps lean on earlier ones: the RTMP port is
 * parsed only from a well-formed target, and host labels are split only from text with permitted
 * characters.
 */
#include "native/link/settings.h"

#include <stdexcept>
#include <string_view>
#include <vector>

namespace vl {
namespace {

// The patterns are matched by hand rather than with std::regex: libstdc++'s matcher recurses
// once per character, and an RTMP address may be 2048 characters long.

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isHostChar(char c) { return isAlnum(c) || c == '.' || c == '-'; }

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// ^rtmps?://[A-Za-z0-9.-]+(:[0-9]{1,5})?/[^|'\\\[\]#]+$ on printable ASCII of at most 2048 bytes.
bool isWellFormedRtmpTarget(std::string_view t) {
  if (t.size() > 2048) {
    return false;
  }
  // Space, control characters and non-ASCII bytes stop here, because the path test at the end
  // excludes just its own short list.
  for (char c : t) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x21 || u > 0x7E) {
      return false;
    }
  }
  size_t i;
  if (t.starts_with("rtmp://")) {
    i = 7;
  } else if (t.starts_with("rtmps://")) {
    i = 8;
  } else {
    return false;
  }
  const size_t hostStart = i;
  while (i < t.size() && isHostChar(t[i])) {
    ++i;
  }
  if (i == hostStart) {
    return false;
  }
  if (i < t.size() && t[i] == ':') {
    const size_t digitsStart = ++i;
    while (i < t.size() && isDigit(t[i])) {
      ++i;
    }
    if (i == digitsStart || i - digitsStart > 5) {
      return false;
    }
  }
  if (i >= t.size() || t[i] != '/') {
    return false;
  }
  const std::string_view path = t.substr(i + 1);
  return !path.empty() && path.find_first_of("|'\\[]#") == std::string_view::npos;
}

// For a target already found well formed: a port in the authority lies in 1..65535.
bool hasValidRtmpPort(std::string_view t) {
  const size_t start = t.find("://") + 3;
  const std::string_view authority = t.substr(start, t.find('/', start) - start);
  const size_t colon = authority.find(':');
  if (colon == std::string_view::npos) {
    return true;
  }
  long port = 0;
  for (char c : authority.substr(colon + 1)) {
    port = port * 10 + (c - '0');
  }
  return port >= 1 && port <= 65535;
}

// Splits at every dot; a single trailing dot ends the name and yields no empty label.
std::vector<std::string_view> labels(std::string_view host) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start < host.size()) {
    const size_t dot = host.find('.', start);
    if (dot == std::string_view::npos) {
      out.push_back(host.substr(start));
      return out;
    }
    out.push_back(host.substr(start, dot - start));
    start = dot + 1;
  }
  return out;
}

bool isValidUser(std::string_view user) {
  if (user.empty() || user.size() > 64) {
    return false;
  }
  for (size_t i = 0; i < user.size(); ++i) {
    const char c = user[i];
    // A hyphen is refused only in first place: "a-b" passes, "-a" does not.
    if (!isAlnum(c) && c != '_' && (i == 0 || c != '-')) {
      return false;
    }
  }
  return true;
}

bool inRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

}  // namespace

void Settings::validate() const {
  // An empty target skips this whole block, so the bitrate and the clash with `recordingOnly`
  // count only when publishing.
  if (!rtmpTarget.empty()) {
    if (!isWellFormedRtmpTarget(rtmpTarget)) {
      fail("Enter a complete rtmp:// or rtmps:// address including the stream key. "
           "Percent-encode spaces and special characters.");
    }
    if (!hasValidRtmpPort(rtmpTarget)) {
      fail("Invalid RTMP port.");
    }
    if (!inRange(rtmpKbps, 500, 20000)) {
      fail("RTMP bitrate must be 500\u201320000 kbps.");
    }
    if (recordingOnly) {
      fail("Turn off Recording only to publish an RTMP stream.");
    }
  }

  // The emptiness test must come first, since it guards host[0]. Passing also means `labels`
  // returns at least one part.
  bool hostChars = !host.empty() && host.size() <= 253 && isAlnum(host[0]);
  for (char c : host) {
    hostChars = hostChars && isHostChar(c);
  }
  if (!hostChars) {
    fail(std::string("Enter a host name such as ") + build::kDefaultHost + " or an IPv4 address.");
  }
  const auto parts = labels(host);
  for (std::string_view label : parts) {
    // The empty test guards front() and back(), which need at least one character.
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
      fail("Invalid hostname.");
    }
  }
  // Digits and dots alone are held to IPv4 form, so "1.2.3" fails here instead of passing as a
  // name. "10.0.0.5." still has four parts and passes.
  if (host.find_first_not_of("0123456789.") == std::string::npos) {
    bool ok = parts.size() == 4;
    for (size_t i = 0; ok && i < parts.size(); ++i) {
      // At most three digits, and no empty label from the check above, so stoi can neither
      // overflow nor throw.
      ok = parts[i].size() <= 3 && parts[i].find_first_not_of("0123456789") == std::string_view::npos;
      if (ok) {
        const int value = std::stoi(std::string(parts[i]));
        ok = i == 0 ? inRange(value, 1, 223) : value <= 255;
      }
    }
    if (!ok) {
      fail("Invalid IPv4 address.");
    }
  }

  if (!isValidUser(user)) {
    fail("Enter a valid SSH username.");
  }
  if (!inRange(appearance, 0, 2)) {
    fail("Invalid appearance");
  }
  if (!inRange(port, 1, 65535) || !inRange(sshPort, 1, 65535)) {
    fail("UDP port must be 1\u201365535.");
  }
  // Checked as one group whatever the other switches say: a bad `mix` is refused even with `audio`
  // off.
  const bool captureOk = (height == 0 || height == 480 || height == 720) &&
                         (fps == 15 || fps == 20 || fps == 30) && inRange(crf, 18, 35) &&
                         inRange(mix, 0, 100) && inRange(audioQuality, 0, 2);
  if (!captureOk) {
    fail("Invalid capture settings.");
  }
  if (preset != "ultrafast" && preset != "superfast" && preset != "veryfast" && preset != "fast" &&
      preset != "medium") {
    fail("Invalid encoder preset.");
  }
}

}  // namespace vl
