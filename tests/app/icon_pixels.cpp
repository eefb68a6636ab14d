/*
 * Turns icons into plain pixel arrays and single colours into icons through GDI. Both directions
 * use 32-bit ARGB with the top row first; iconPixels() gives an empty result when the icon cannot
 * be read, and solidIcon() gives null when its bitmap cannot be made. saveIconPicture() blends
 * such an array over a checkerboard and hands it to savePng().
 */
#include "icon_pixels.h"

#include "native/media/png_writer.h"

namespace vl::test {

IconPixels iconPixels(HICON icon) {
  IconPixels out;
  ICONINFO info{};
  if (icon == nullptr || !GetIconInfo(icon, &info)) {
    return out;
  }
  BITMAP bm{};
  GetObjectW(info.hbmColor, sizeof(bm), &bm);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = bm.bmWidth;
  // A negative height asks for the top row first, the order IconPixels::at() relies on.
  bi.bmiHeader.biHeight = -bm.bmHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> pixels(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
  HDC dc = GetDC(nullptr);
  const int rows = GetDIBits(dc, info.hbmColor, 0, bm.bmHeight, pixels.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  // GetIconInfo creates both bitmaps for the caller, who must delete them.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  if (rows == bm.bmHeight) {
    out.width = bm.bmWidth;
    out.height = bm.bmHeight;
    out.argb = std::move(pixels);
  }
  return out;
}

HICON solidIcon(int size, uint32_t argb) {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = size;
  header.bV5Height = -size;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC dc = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, dc);
  if (colour == nullptr) {
    return nullptr;
  }
  auto* p = static_cast<uint32_t*>(bits);
  for (int i = 0; i < size * size; ++i) {
    p[i] = argb;
  }
  HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&info);
  // The icon has its own copies of both bitmaps, so these can go; the caller owns the icon.
  DeleteObject(mask);
  DeleteObject(colour);
  return icon;
}

void saveIconPicture(const IconPixels& pixels, int scale, const std::filesystem::path& png) {
  FrameSnapshot frame;
  frame.width = pixels.width * scale;
  frame.height = pixels.height * scale;
  frame.bgra.resize(static_cast<size_t>(frame.width) * frame.height * 4);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const uint32_t c = pixels.at(x / scale, y / scale);
      const uint32_t a = c >> 24;
      // Squares are 8 pixels of the enlarged picture, whatever the scale.
      const uint32_t grey = ((x / 8 + y / 8) % 2) ? 0xC0 : 0x90;
      uint8_t* out = &frame.bgra[(static_cast<size_t>(y) * frame.width + x) * 4];
      for (int ch = 0; ch < 3; ++ch) {
        const uint32_t v = (c >> (8 * ch)) & 0xFF;
        // Half-transparent red 0x80FF0000 over 0x90 gives red (255 * 128 + 144 * 127) / 255 = 199.
        // Channel 0 is blue, matching the byte order of bgra.
        out[ch] = static_cast<uint8_t>((v * a + grey * (255 - a)) / 255);
      }
      out[3] = 255;
    }
  }
  savePng(frame, png);
}

}  // namespace vl::test
