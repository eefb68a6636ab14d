/*
 * Fetches one capture in a fixed order: the capture is checked, its size and digest are read on
 * the headset, the bytes go into a temporary file, and a file that matches both is moved onto the
 * destination. A file already at the destination is not touched before that last move.
 */
#include <windows.h>

#include <stdexcept>

#include "native/link/command_runner.h"
#include "native/link/file_digest.h"
#include "native/link/names.h"
#include "native/link/text.h"
#include "native/session/capture_download.h"

namespace vl {

std::filesystem::path fetchCapture(const Settings& settings, const std::string& address,
                                   const Capture& capture, const std::filesystem::path& destination) {
  checkCapture(capture);
  const std::string remote = captureRemotePath(capture);
  const CaptureMetadata meta =
      parseCaptureMetadata(runCommand(settings, address, captureMetadataCommand(remote), {}, 300000));
  // A capture listed with 1000 bytes that now has 1200 stops here, before its bytes are
  // transferred.
  if (capture.size != 0 && capture.size != meta.size)
    throw std::runtime_error("Headset capture changed; refresh the library");

  // Kept on every failure from here on: it may hold the only complete copy.
  const std::filesystem::path temporary =
      destination.parent_path() /
      (destination.filename().wstring() + L"." + fromUtf8(newGuidString()) + L".download");
  runCommand(settings, address, captureTransferCommand(remote), temporary, 300000);
  const std::uintmax_t size = std::filesystem::file_size(temporary);
  // The size is compared first, so a short file is refused without being hashed.
  if (size != meta.size || sha256File(temporary) != meta.sha256)
    throw std::runtime_error("Capture verification failed. The original remains on the headset.");
  // Both paths share one folder, so this is a rename rather than a copy.
  if (!MoveFileExW(temporary.c_str(), destination.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw std::runtime_error("Verified capture is recoverable at " + pathText(temporary));
  return destination;
}

}  // namespace vl
