// Names, folders and the program's own places on disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace vl {

// Minutes east of UTC from a time-zone record's biases (minutes west of UTC): the daylight
// bias applies only while the zone reports daylight time, the standard bias otherwise.
int32_t utcOffsetMinutes(int32_t bias, int32_t standardBias, int32_t daylightBias, bool daylight);

// The time part of a capture name, "2026-01-31_18-05-09+0100", from local wall-clock fields and
// the offset east of UTC in minutes.
std::string captureTimeText(int year, int month, int day, int hour, int minute, int second,
                            int32_t offsetMinutes);

#ifdef _WIN32
// "Vistrel-<local time and offset>-<GUID>.<extension>"; the extension is used as given.
// Throws std::runtime_error "Create capture ID (0x...)" when no GUID can be made.
std::string captureName(const std::string& extension);

// A new GUID as 36 upper-case characters without braces; throws like captureName.
std::string newGuidString();

// %LOCALAPPDATA%\Vistrel, created when missing (on every call; nothing is cached).
// Throws std::runtime_error "Find application data (0x...)" or std::filesystem::filesystem_error.
std::filesystem::path appDataDir();

// The folder of the running executable.
std::filesystem::path exeDir();
#endif

}  // namespace vl
