// Drives the password prompt's dialogs as a user would, from another thread or process of the
// same Wine desktop: find the dialog, read what it shows, type, press keys and buttons.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>

namespace vl::test {

inline constexpr wchar_t kPasswordTitle[] = L"Vistrel \u00B7 SSH authentication";
inline constexpr wchar_t kConfirmTitle[] = L"Vistrel \u00B7 Verify headset";

// The visible dialog with this title; with `ownOnly`, only one of this process (other tests
// on the same desktop may show the prompt too).
inline HWND visibleDialog(const wchar_t* title, bool ownOnly) {
  for (HWND dialog = FindWindowExW(nullptr, nullptr, L"#32770", title); dialog != nullptr;
       dialog = FindWindowExW(nullptr, dialog, L"#32770", title)) {
    DWORD process = 0;
    GetWindowThreadProcessId(dialog, &process);
    if (IsWindowVisible(dialog) && (!ownOnly || process == GetCurrentProcessId())) {
      return dialog;
    }
  }
  return nullptr;
}

inline HWND findDialog(const wchar_t* title, bool ownOnly,
                       std::chrono::milliseconds patience = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < end) {
    if (HWND dialog = visibleDialog(title, ownOnly)) {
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

// Cancels a password or yes/no dialog left open (of this process only, when `ownOnly`), so a
// failed check never leaves the prompt waiting.
inline void cancelPromptDialogs(bool ownOnly) {
  for (const wchar_t* title : {kPasswordTitle, kConfirmTitle}) {
    if (HWND stray = visibleDialog(title, ownOnly)) {
      PostMessageW(stray, WM_COMMAND, IDCANCEL, 0);
      PostMessageW(stray, WM_COMMAND, IDNO, 0);
    }
  }
}

}  // namespace vl::test
