// Where the captures this PC writes go: a path chosen in the save dialog, which proposes a fresh
// capture name, or, for captures started without the window (jump list, "--action", a second
// launcher), a fresh capture name in the user's Videos or Pictures folder under "Vistrel".
#pragma once

#include <filesystem>
#include <string>

namespace vl {

// The product subfolder of the Videos and Pictures folders.
inline constexpr const wchar_t* kCaptureFolderName = L"Vistrel";

// The one file type the save dialog offers for an extension given without its dot.
struct SaveFileType {
  std::wstring name;     // "PNG image" or "MP4 video"
  std::wstring pattern;  // "*.png" or "*.mp4"
};

// Exactly "png" gives the PNG type; anything else the MP4 type.
SaveFileType saveFileType(const std::wstring& extension);

// The extension to save a headset capture under: "png" when its name ends in ".png", else "mp4".
std::wstring captureSaveExtension(const std::string& captureName);

// The extension of a quick capture: "mp4" for a recording, "png" for a screenshot.
inline const char* quickCaptureExtension(bool recording) { return recording ? "mp4" : "png"; }

#ifdef _WIN32
// A new quick capture file's full path in Videos\Vistrel (recording) or Pictures\Vistrel
// (screenshot), after creating that folder. Throws std::runtime_error "Could not find the
// capture folder (0x...)" or std::filesystem::filesystem_error from create_directories.
std::filesystem::path capturePath(bool recording);

// A fresh capture name with that extension (no dot), as the save dialog proposes it.
std::wstring defaultSaveName(const std::wstring& extension);
#endif

}  // namespace vl
