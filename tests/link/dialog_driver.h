// Drives the password prompt's dialogs as a user would, from another thread or process of the
// same Wine desktop: find the dialog, read what it shows, type, press keys and buttons.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>

namespace vl::test {

inline constexpr wchar_t kPasswordTitle[] = L"Vistrel \u00B7 SSH authentication";
inline constexpr wchar_t kConfirmTitle[] = L"Vistrel \u00B7 Verify headset";

inline HWND findDialog(const wchar_t* title, std::chrono::milliseconds patience = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < end) {
    HWND dialog = FindWindowW(L"#32770", title);
    if (dialog != nullptr && IsWindowVisible(dialog)) {
      return dialog;
    }
    Sleep(20);
  }
  return nullptr;
}

inline std::wstring windowText(HWND window) {
  wchar_t text[2048] = {};
  GetWindowTextW(window, text, 2048);
  return text;
}

// Every child window's text, so a test can see what the dialog shows.
inline std::wstring allChildText(HWND dialog) {
  std::wstring all;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM param) -> BOOL {
        *reinterpret_cast<std::wstring*>(param) += windowText(child) + L"\n";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  return all;
}

inline void type(HWND field, const std::wstring& text) {
  for (const wchar_t c : text) {
    SendMessageW(field, WM_CHAR, c, 1);
  }
}

inline void pressKey(HWND target, UINT key) {
  PostMessageW(target, WM_KEYDOWN, key, 1);
  PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

inline void click(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

}  // namespace vl::test
