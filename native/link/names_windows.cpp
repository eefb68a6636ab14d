/*
 * Gets GUIDs, the local time and the program's folders from Windows. A capture name joins the
 * local time, its offset from UTC and a fresh GUID, so two captures made within the same second
 * still get different names.
 */
#include <objbase.h>
#include <shlobj.h>

#include <memory>

#include "native/link/names.h"
#include "native/link/text.h"

namespace vl {

std::string newGuidString() {
  GUID guid;
  checkHr(CoCreateGuid(&guid), "Create capture ID");
  wchar_t text[40];
  // The braced form takes 38 characters and a terminator, so 40 is enough.
  StringFromGUID2(guid, text, 40);
  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": the 36 characters inside the braces.
  return toUtf8(std::wstring(text + 1, 36));
}

std::string captureName(const std::string& extension) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  TIME_ZONE_INFORMATION zone{};
  const DWORD kind = GetTimeZoneInformation(&zone);
  const int32_t offset =
      utcOffsetMinutes(zone.Bias, zone.StandardBias, zone.DaylightBias, kind == TIME_ZONE_ID_DAYLIGHT);
  const std::string time =
      captureTimeText(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, offset);
  return "Vistrel-" + time + "-" + newGuidString() + "." + extension;
}

std::filesystem::path appDataDir() {
  PWSTR raw = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
  // The caller frees the text even when the call fails.
  const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> folder(raw, &CoTaskMemFree);
  checkHr(hr, "Find application data");
  std::filesystem::path dir = std::filesystem::path(folder.get()) / L"Vistrel";
  // An existing folder is not an error here, which lets every caller ask for the path without
  // checking first.
  std::filesystem::create_directories(dir);
  return dir;
}

std::filesystem::path exeDir() {
  std::wstring buffer(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // The returned length leaves out the terminator; without this cut the unused nulls would stay in
  // the path.
  buffer.resize(length);
  return std::filesystem::path(buffer).parent_path();
}

}  // namespace vl
