#include "native/session/capture_download.h"

#include <algorithm>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "native/link/text.h"

namespace vl {
namespace {

std::string guard(const std::string& quoted) {
  // test -f follows symbolic links, hence the separate -L test. The trailing && keeps the next
  // command from running if either fails; the argument must already be quoted.
  return "test -f " + quoted + " && test ! -L " + quoted + " && ";
}

}  // namespace

std::string captureRemotePath(const Capture& capture) {
  const std::string folder =
      capture.directory.empty() ? captureDirectory(capture.name) : capture.directory;
  return folder + "/" + capture.name;
}

void checkCapture(const Capture& capture) {
  if (!isCaptureName(capture.name)) throw std::runtime_error("Invalid headset capture name");
  // An empty directory passes, as captureRemotePath then derives it from the name.
  if (!capture.directory.empty() && !isCaptureDirectory(capture.name, capture.directory))
    throw std::runtime_error("Invalid headset capture directory");
}

std::string captureMetadataCommand(const std::string& remotePath) {
  const std::string p = shellQuote(remotePath);
  // Hashing a capture of several gigabytes takes minutes, while the PC allows 30 seconds of
  // silence once output has begun: a blank line every 5 seconds keeps the link alive until
  // the digest comes. The sleeps hold no output of their own, so the command ends as soon as
  // the hash does, with the hash's status.
  return guard(p) + "stat -c %s -- " + p +
         " && { while sleep 5 </dev/null >/dev/null 2>&1; do echo || exit; done & keepalive=$!; sha256sum -- " + p +
         "; hashed=$?; kill $keepalive 2>/dev/null; wait $keepalive 2>/dev/null; (exit $hashed); }";
}

std::string captureTransferCommand(const std::string& remotePath) {
  const std::string p = shellQuote(remotePath);
  return guard(p) + "cat -- " + p;
}

CaptureMetadata parseCaptureMetadata(const std::string& output) {
  // The size is the first word, plain digits; `>>` would also take a sign or skip blanks.
  const std::size_t sizeEnd = std::min(output.find_first_of(" \t\r\n"), output.size());
  CaptureMetadata m;
  if (!parseCaptureSize(output.substr(0, sizeEnd), m.size)) m.size = 0;
  std::istringstream in(output.substr(sizeEnd));
  in >> m.sha256;
  static const std::regex digest("[0-9a-f]{64}");
  if (m.size == 0 || !std::regex_match(m.sha256, digest))
    throw std::runtime_error("Invalid capture metadata from headset");
  return m;
}

}  // namespace vl
