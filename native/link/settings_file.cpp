/*
 * Moves a settings record between memory and an INI file, one key at a time. Loading starts from a
 * default record and offers each field's present value as the fallback, then validates the result
 * as a whole. Saving validates before its first write. The two functions are linked only by their
 * key names, so a key must be spelled alike in both.
 */
#include "native/link/settings_file.h"

#include <windows.h>

#include "native/link/names.h"
#include "native/link/text.h"

namespace vl {
namespace {

constexpr wchar_t kSection[] = L"Vistrel";

// The path includes a folder because the profile functions look for a bare file name in the
// Windows directory.
std::filesystem::path settingsPath() { return appDataDir() / L"settings.ini"; }

// The fallback applies to a missing key only. Text that is not a number reads as 0, so "fps=abc"
// then fails validation.
int32_t readIniInt(const std::filesystem::path& file, const wchar_t* key, int32_t current) {
  return static_cast<int32_t>(GetPrivateProfileIntW(kSection, key, current, file.c_str()));
}

// Any nonzero number counts as true, though saving writes just 1 or 0.
bool readIniFlag(const std::filesystem::path& file, const wchar_t* key, bool current) {
  return GetPrivateProfileIntW(kSection, key, current ? 1 : 0, file.c_str()) != 0;
}

void writeIni(const std::filesystem::path& file, const wchar_t* key, const std::wstring& value) {
  // A failed write (read-only or locked file, full disk) is not reported; the others still run.
  WritePrivateProfileStringW(kSection, key, value.c_str(), file.c_str());
}

}  // namespace

// A key that is present but empty gives an empty string, not `current`; an empty host then fails
// validation in `loadSettings`.
std::string readIniString(const std::filesystem::path& file, const std::string& key,
                          const std::string& current) {
  const std::wstring fallback = fromUtf8(current);
  wchar_t value[512] = {};
  GetPrivateProfileStringW(kSection, fromUtf8(key).c_str(), fallback.c_str(), value, 512, file.c_str());
  return toUtf8(value);
}

Settings loadSettings() {
  Settings s;
  const std::filesystem::path file = settingsPath();
  s.host = readIniString(file, "host", s.host);
  s.user = readIniString(file, "user", s.user);
  s.preset = readIniString(file, "preset", s.preset);
  s.appearance = readIniInt(file, L"appearance", s.appearance);
  s.port = readIniInt(file, L"port", s.port);
  s.sshPort = readIniInt(file, L"sshPort", s.sshPort);
  s.height = readIniInt(file, L"height", s.height);
  s.fps = readIniInt(file, L"fps", s.fps);
  s.crf = readIniInt(file, L"crf", s.crf);
  s.mix = readIniInt(file, L"mix", s.mix);
  s.audioQuality = readIniInt(file, L"audioQuality", s.audioQuality);
  s.usb = readIniFlag(file, L"usb", s.usb);
  s.audio = readIniFlag(file, L"audio", s.audio);
  s.game = readIniFlag(file, L"game", s.game);
  s.microphone = readIniFlag(file, L"microphone", s.microphone);
  s.headset = readIniFlag(file, L"headset", s.headset);
  s.recordingOnly = readIniFlag(file, L"recordingOnly", s.recordingOnly);
  try {
    // The RTMP target is still empty here, so its rules are skipped.
    s.validate();
  } catch (...) {
    // One bad value discards the whole file, so no half-valid mix of saved and default values.
    return Settings{};
  }
  return s;
}

void saveSettings(const Settings& s) {
  // Covers the RTMP fields too, so a bad target blocks saving although it is not written.
  s.validate();
  const std::filesystem::path file = settingsPath();
  const auto number = [](int32_t value) { return std::to_wstring(value); };
  const auto flag = [](bool value) { return std::wstring(value ? L"1" : L"0"); };
  // Validation has limited these three texts to ASCII, so the conversion cannot yield its "Invalid
  // text" substitute.
  writeIni(file, L"host", fromUtf8(s.host));
  writeIni(file, L"user", fromUtf8(s.user));
  writeIni(file, L"preset", fromUtf8(s.preset));
  writeIni(file, L"appearance", number(s.appearance));
  writeIni(file, L"port", number(s.port));
  writeIni(file, L"sshPort", number(s.sshPort));
  writeIni(file, L"height", number(s.height));
  writeIni(file, L"fps", number(s.fps));
  writeIni(file, L"crf", number(s.crf));
  writeIni(file, L"mix", number(s.mix));
  writeIni(file, L"audioQuality", number(s.audioQuality));
  writeIni(file, L"usb", flag(s.usb));
  writeIni(file, L"audio", flag(s.audio));
  writeIni(file, L"game", flag(s.game));
  writeIni(file, L"microphone", flag(s.microphone));
  writeIni(file, L"headset", flag(s.headset));
  writeIni(file, L"recordingOnly", flag(s.recordingOnly));
}

}  // namespace vl
