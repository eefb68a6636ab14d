// Reads the main window's painted status line: the whole line is drawn here with the window's
// own font, colours, rectangle and wrapping, and compared with the window's picture, so a
// longer or shorter text does not pass.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/app/window_driver.h"

namespace vl::test {

// The status line's rectangle at 96 dpi with the settings panel shown, in a client area of
// that size.
inline RECT statusLineRect(int clientWidth, int clientHeight) {
  return RECT{24, clientHeight - 102, clientWidth - 24 - 340, clientHeight - 64};
}

// `text` as the light appearance paints it in a rectangle of that size: "Segoe UI" 14, muted on
// the window background, wrapped on words.
inline Picture paintedStatus(const std::wstring& text, int width, int height) {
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
  Picture picture;
  picture.width = width;
  picture.height = height;
  const auto* bytes = static_cast<const std::uint8_t*>(bits);
  picture.bgra.assign(bytes, bytes + static_cast<std::size_t>(width) * height * 4);
  SelectObject(memory, oldFont);
  SelectObject(memory, oldBitmap);
  DeleteObject(background);
  DeleteObject(font);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return picture;
}

// True when the window's picture shows exactly `text` as its status line (every channel of
// every pixel within 24).
inline bool statusLineShows(const Picture& window, const std::wstring& text) {
  const RECT area = statusLineRect(window.width, window.height);
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (width <= 0 || height <= 0 || area.top < 0) return false;
  const Picture expected = paintedStatus(text, width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t shown = window.rgb(area.left + x, area.top + y);
      const std::uint32_t drawn = expected.rgb(x, y);
      for (int shift = 0; shift <= 16; shift += 8) {
        if (std::abs(int(shown >> shift & 0xFF) - int(drawn >> shift & 0xFF)) > 24) return false;
      }
    }
  }
  return true;
}

}  // namespace vl::test
