// The user's message when a download cannot be saved on this PC: it names the cause, the file
// or its folder, and that the headset still holds the original.
#pragma once

#include <filesystem>
#include <string>

namespace vl {

// The message for Win32 error `win32Error` from opening or writing `file`. A missing folder,
// a full drive and denied access are said in plain words; any other code gives `systemText`
// (Windows' text for it; trailing blanks, line ends and one final '.' are dropped), or
// "error <code>" when that is empty.
std::string outputFileFailure(unsigned long win32Error, const std::filesystem::path& file,
                              const std::string& systemText);

#ifdef _WIN32
// The same, with Windows' own text for the code.
std::string outputFileFailure(unsigned long win32Error, const std::filesystem::path& file);
#endif

}  // namespace vl
