// Copies one headset capture to the PC and proves the copy complete before it takes its name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "native/link/settings.h"
#include "native/session/capture_library.h"

namespace vl {

struct CaptureMetadata {
  std::uint64_t size = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
};

// The capture's path on the headset: its folder (the default one when empty) and its name.
std::string captureRemotePath(const Capture& capture);

// Refuses, before any remote command, a capture that is not ours or not in one of our folders:
// "Invalid headset capture name" / "Invalid headset capture directory".
void checkCapture(const Capture& capture);

// The shell commands run for the download; each does nothing and fails unless the path is a
// regular file and no symbolic link. The metadata command prints the size, then blank lines
// while it hashes, then the digest.
std::string captureMetadataCommand(const std::string& remotePath);
std::string captureTransferCommand(const std::string& remotePath);

// Size and digest from the metadata command's output; "Invalid capture metadata from headset"
// for a size that is 0 or not plain decimal digits, or a digest that is not 64 lower-case
// hexadecimal digits.
CaptureMetadata parseCaptureMetadata(const std::string& output);

#ifdef _WIN32
// Downloads to a temporary ".download" file beside `destination`, verifies size and SHA-256
// against the headset's, then moves it onto `destination` (replacing a file there). A known
// `capture.size` (not 0) that differs from the headset's refuses the download. Throws
// std::runtime_error with the user's message; the headset's file is only read.
std::filesystem::path fetchCapture(const Settings& settings, const std::string& address,
                                   const Capture& capture, const std::filesystem::path& destination);
#endif

}  // namespace vl
