// Reads the main window's painted status line from another process: the text is drawn here
// with the window's own font, colours and rectangle, and compared with the window's pixels.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace vl::test {

// Top-down BGRA pixels of a rectangle of `window`'s client area (BitBlt from its DC).
inline std::vector<std::uint8_t> clientPixels(HWND window, const RECT& area) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  if (width <= 0 || height <= 0) return pixels;
  HDC source = GetDC(window);
  HDC memory = CreateCompatibleDC(source);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, source, area.left, area.top, SRCCOPY);
  GdiFlush();
  const auto* bytes = static_cast<const std::uint8_t*>(bits);
  pixels.assign(bytes, bytes + pixels.size());
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, source);
  return pixels;
}

// The status line's rectangle at 96 dpi with the settings panel shown.
inline RECT statusLineRect(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  return RECT{24, client.bottom - 102, client.right - 24 - 340, client.bottom - 64};
}

// `text` as the light appearance paints it in that rectangle: "Segoe UI" 14, muted on the
// window background, wrapped on words.
inline std::vector<std::uint8_t> paintedStatus(const std::wstring& text, int width, int height) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
  HFONT font = CreateFontW(-14, 0, 0, 0, 400, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
  HGDIOBJ oldFont = SelectObject(memory, font);
  HBRUSH background = CreateSolidBrush(RGB(246, 247, 249));
  RECT all{0, 0, width, height};
  FillRect(memory, &all, background);
  SetBkMode(memory, TRANSPARENT);
  SetTextColor(memory, RGB(100, 110, 123));
  DrawTextW(memory, text.c_str(), -1, &all, DT_WORDBREAK | DT_END_ELLIPSIS);
  GdiFlush();
  const auto* bytes = static_cast<const std::uint8_t*>(bits);
  std::vector<std::uint8_t> pixels(bytes, bytes + static_cast<std::size_t>(width) * height * 4);
  SelectObject(memory, oldFont);
  SelectObject(memory, oldBitmap);
  DeleteObject(background);
  DeleteObject(font);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// True when the window's status line shows exactly `text` now (every channel within 24).
inline bool statusLineShows(HWND window, const std::wstring& text) {
  const RECT area = statusLineRect(window);
  const std::vector<std::uint8_t> shown = clientPixels(window, area);
  const std::vector<std::uint8_t> expected = paintedStatus(text, area.right - area.left, area.bottom - area.top);
  if (shown.size() != expected.size() || shown.empty()) return false;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (i % 4 != 3 && std::abs(int{shown[i]} - int{expected[i]}) > 24) return false;
  }
  return true;
}

}  // namespace vl::test
