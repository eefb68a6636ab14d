// Headset output parsers on arbitrary bytes: the capture listing, the download metadata and
// the status-line splitter must never crash, and what they accept must obey their rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "native/session/capture_download.h"
#include "native/session/capture_library.h"
#include "native/session/status_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto captures = vl::parseLibrary(text);
  if (captures.size() > vl::kMaxCaptures) std::abort();
  for (std::size_t i = 0; i < captures.size(); ++i) {
    if (!vl::isCaptureName(captures[i].name) || !vl::isCaptureDirectory(captures[i].name, captures[i].directory))
      std::abort();
    if (i > 0 && vl::newerCaptureFirst(captures[i], captures[i - 1])) std::abort();
  }
  try {
    const vl::CaptureMetadata m = vl::parseCaptureMetadata(text);
    if (m.size == 0 || m.sha256.size() != 64) std::abort();
  } catch (const std::runtime_error&) {
  }
  std::string pending;
  std::size_t lines = 0;
  vl::splitLines(pending, text.data(), text.size(), [&](const std::string& line) {
    if (line.find('\n') != std::string::npos) std::abort();
    ++lines;
  });
  if (pending.size() > vl::kPendingLineLimit || pending.find('\n') != std::string::npos) std::abort();
  return 0;
}
