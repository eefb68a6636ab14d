// Whole-file reads and SHA-256 digests of files on disk.
#pragma once

#include <filesystem>
#include <string>

namespace vl {

// The whole content of a (small) file. Throws std::runtime_error "Cannot read <path>" when the
// file cannot be opened; a read that fails later ends the content early.
std::string readFile(const std::filesystem::path& path);

// The path as UTF-8 text, for messages.
std::string pathText(const std::filesystem::path& path);

#ifdef _WIN32
// SHA-256 of the file's content as 64 lower-case hexadecimal digits, streamed in 64 KiB blocks.
// Throws std::runtime_error: "Cannot open SHA-256", "Cannot create SHA-256", "Cannot open
// downloaded recording", "Cannot hash recording", "Cannot read recording", "Cannot finish SHA-256".
std::string sha256File(const std::filesystem::path& path);
#endif

}  // namespace vl
