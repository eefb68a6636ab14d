// settings.ini in the application data folder: the Settings that survive between runs.
// Section "Vistrel", one key per field except the RTMP target and bitrate, which live only as
// long as the process. Read and written through the Windows profile functions only.
#pragma once

#include <filesystem>
#include <string>

#include "native/link/settings.h"

namespace vl {

// The saved settings. Anything invalid in the file makes the whole result the defaults (silently);
// a missing file or key keeps the default. Throws only what appDataDir throws.
Settings loadSettings();

// Validates (its std::runtime_error passes on and nothing is written), then writes every key.
void saveSettings(const Settings& settings);

// The value of `key` in the "Vistrel" section of `file` as UTF-8 (at most 511 characters), or
// `current` when the key is missing.
std::string readIniString(const std::filesystem::path& file, const std::string& key,
                          const std::string& current);

}  // namespace vl
