/*
 * Starts a program and works it from outside through Win32: windows are found by enumeration,
 * input goes in through SendInput, and what shows comes back as BGRA pixels. RunningProgram owns
 * the process handle; its window() and waitExit() poll through waitFor, which also keeps this
 * thread's messages moving. Captured and freshly drawn pictures both pass through Canvas and so
 * share one layout. findText relies on that: it draws the wanted text, turns both pictures into
 * ink masks and slides one over the other.
 */
#include "window_driver.h"

#include <objbase.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "launcher/program_run.h"
#include "native/link/text.h"
#include "native/media/frame_snapshot.h"
#include "native/media/png_writer.h"

namespace vl::test {
namespace {

// Travels through the LPARAM of EnumWindows: the first three fields are the question, found is the
// answer. A null title accepts whatever title the window has.
struct WindowSearch {
  DWORD process;
  const wchar_t* className;
  const wchar_t* title;
  HWND found = nullptr;
};

// TRUE carries the enumeration on and FALSE ends it, so found is the first match in enumeration
// order. Class and title must be equal in full, including case.
BOOL CALLBACK matchWindow(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<WindowSearch*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  if (owner != search->process || std::wstring(name) != search->className ||
      !IsWindowVisible(window)) {
    return TRUE;
  }
  if (search->title != nullptr && windowText(window) != search->title) {
    return TRUE;
  }
  search->found = window;
  return FALSE;
}

struct ControlSearch {
  int id;
  HWND found = nullptr;
};

BOOL CALLBACK matchControl(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<ControlSearch*>(context);
  if (GetDlgCtrlID(window) == search->id) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

INPUT key(WORD virtualKey, bool up) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

// One SendInput call for the whole list keeps other input from slipping in between the events.
void send(std::vector<INPUT> inputs) {
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Weights red, green and blue 3:6:1, giving 0 to 255. The default text colour 0x191F28 comes to
// (75 + 186 + 40) / 10 = 30, the default background 0xF6F7F9 to 246.
int luminance(std::uint32_t rgb) {
  return static_cast<int>(((rgb >> 16) & 0xFF) * 3 + ((rgb >> 8) & 0xFF) * 6 + (rgb & 0xFF)) / 10;
}

// Ink: nearer to the text's luminance than to the background's.
std::vector<bool> inkMask(const Picture& picture, const RECT& area, int textLuma, int backLuma) {
  // The area must lie inside the picture, since rgb() checks no range. The mask is stored row by
  // row with the area's width as its stride.
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  std::vector<bool> mask(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int luma = luminance(picture.rgb(area.left + x, area.top + y));
      // With text at 30 and background at 246, a luma of 137 is ink (107 < 109), while 138 is a
      // tie and counts as background.
      mask[static_cast<std::size_t>(y) * width + x] =
          std::abs(luma - textLuma) < std::abs(luma - backLuma);
    }
  }
  return mask;
}

// A top-down 32-bit bitmap selected into a memory DC.
class Canvas {
 public:
  Canvas(HDC compatible, int width, int height) : width_(width), height_(height) {
    dc_ = CreateCompatibleDC(compatible);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first in memory, the order Picture::rgb counts in.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
  }
  // A bitmap must not be deleted while selected into a DC, so the old one goes back first.
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  // What was drawn, alpha set opaque.
  Picture picture() const {
    // GDI may batch drawing calls; without the flush the memory behind bits_ could lack the latest
    // ones.
    GdiFlush();
    Picture picture;
    picture.width = width_;
    picture.height = height_;
    const auto* bytes = static_cast<const std::uint8_t*>(bits_);
    picture.bgra.assign(bytes, bytes + static_cast<std::size_t>(width_) * height_ * 4);
    for (std::size_t i = 3; i < picture.bgra.size(); i += 4) {
      picture.bgra[i] = 255;
    }
    return picture;
  }

 private:
  int width_;
  int height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  void* bits_ = nullptr;
};

// The canvas needs its size up front, so a separate DC measures the text before the canvas is made
// and drawn on.
Picture drawnText(const TextSearch& search) {
  HDC screen = GetDC(nullptr);
  HDC measure = CreateCompatibleDC(screen);
  HFONT font = CreateFontW(-search.pixelHeight, 0, 0, 0, search.weight, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, search.face.c_str());
  HGDIOBJ oldFont = SelectObject(measure, font);
  SIZE size = {};
  GetTextExtentPoint32W(measure, search.text.c_str(), static_cast<int>(search.text.size()), &size);
  SelectObject(measure, oldFont);
  DeleteDC(measure);
  // At least 1 x 1, so that empty text still gives a valid bitmap and findText never gets a
  // pattern without size.
  const int width = std::max<int>(1, size.cx);
  const int height = std::max<int>(1, size.cy);
  Canvas canvas(screen, width, height);
  ReleaseDC(nullptr, screen);
  const auto colour = [](std::uint32_t rgb) {
    // COLORREF keeps red in the low byte, the reverse of 0xRRGGBB.
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  };
  RECT all{0, 0, width, height};
  HBRUSH back = CreateSolidBrush(colour(search.backgroundRgb));
  FillRect(canvas.dc(), &all, back);
  DeleteObject(back);
  oldFont = SelectObject(canvas.dc(), font);
  // Otherwise TextOutW would fill the text's box with the DC's own background colour, white by
  // default.
  SetBkMode(canvas.dc(), TRANSPARENT);
  SetTextColor(canvas.dc(), colour(search.textRgb));
  TextOutW(canvas.dc(), 0, 0, search.text.c_str(), static_cast<int>(search.text.size()));
  Picture picture = canvas.picture();
  // The canvas lives until the return, so the font has to leave its DC before it is deleted.
  SelectObject(canvas.dc(), oldFont);
  DeleteObject(font);
  return picture;
}

}  // namespace

std::wstring environmentFolder(const wchar_t* name) {
  wchar_t value[4096] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, 4096);
  // 0 means unset or empty; 4096 or more means the value did not fit. Past this check the folder
  // is not empty, which back() below needs.
  if (length == 0 || length >= 4096) {
    throw std::runtime_error("The test environment lacks " + toUtf8(name));
  }
  std::wstring folder(value);
  std::replace(folder.begin(), folder.end(), L'/', L'\\');
  if (folder.back() != L'\\') {
    folder += L'\\';
  }
  return folder;
}

// done() is tested before the clock, so a timeout of 0 still tests it once. A slow done() can
// carry the wait past the limit.
bool waitFor(const std::function<bool()>& done, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    if (done()) {
      return true;
    }
    if (GetTickCount64() >= end) {
      return false;
    }
    // Without this loop, a process sending a message to a window of this thread could block for
    // the whole wait.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(20);
  }
}

RunningProgram::RunningProgram(const std::wstring& exe, const std::vector<std::wstring>& args,
                               const std::wstring& directory, WORD showCommand) {
  // CreateProcessW may write into its command line buffer, so it gets a modifiable string.
  std::wstring line = commandLine(exe, args);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = showCommand;
  PROCESS_INFORMATION info = {};
  // An empty directory goes in as null, which lets the program inherit this process's current
  // directory.
  if (CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                     directory.empty() ? nullptr : directory.c_str(), &startup, &info)) {
    // The process handle stays open, which also keeps id_ from being reused while window()
    // searches by it.
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    id_ = info.dwProcessId;
  } else {
    startError_ = GetLastError();
  }
}

// Asks first: WM_CLOSE to the main window, up to 10 s to leave, then termination and up to 5 s for
// that to take effect. Without a visible main window the 10 s still pass before the kill.
RunningProgram::~RunningProgram() {
  if (process_ == nullptr) {
    return;
  }
  if (waitExit(0) == STILL_ACTIVE) {
    if (const HWND main = window(L"VistrelWindow", nullptr, 0)) {
      PostMessageW(main, WM_CLOSE, 0, 0);
    }
    if (waitExit(10000) == STILL_ACTIVE) {
      TerminateProcess(process_, 1);
      WaitForSingleObject(process_, 5000);
    }
  }
  CloseHandle(process_);
}

HWND RunningProgram::window(const wchar_t* className, const wchar_t* title,
                            DWORD timeoutMs) const {
  WindowSearch search{id_, className, title};
  // The test looks at found, because EnumWindows also returns FALSE when the callback stops it on
  // a match.
  waitFor(
      [&search] {
        EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
      },
      timeoutMs);
  return search.found;
}

DWORD RunningProgram::waitExit(DWORD timeoutMs) {
  // Probes with a zero wait, so that waitFor can dispatch messages between probes.
  waitFor([this] { return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }, timeoutMs);
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process_, &code);
  return code;
}

HWND findControl(HWND parent, int id) {
  ControlSearch search{id};
  EnumChildWindows(parent, matchControl, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring windowText(HWND window) {
  // The extra place is for the terminating null. The reported length may exceed the real text, so
  // the string is cut to the count copied; a failed read gives an empty string.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

LRESULT sendCopyData(HWND window, ULONG_PTR tag, const void* data, DWORD size) {
  COPYDATASTRUCT request = {};
  request.dwData = tag;
  request.cbData = size;
  request.lpData = const_cast<void*>(data);
  DWORD_PTR reply = 0;
  // The reply stays 0 when the window hangs or takes longer than 5 s, so callers cannot tell that
  // from a window answering 0.
  SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&request), SMTO_ABORTIFHUNG,
                      5000, &reply);
  return static_cast<LRESULT>(reply);
}

void pressKeys(std::initializer_list<WORD> virtualKeys) {
  std::vector<INPUT> inputs;
  for (WORD k : virtualKeys) {
    inputs.push_back(key(k, false));
  }
  for (auto k = std::rbegin(virtualKeys); k != std::rend(virtualKeys); ++k) {
    inputs.push_back(key(*k, true));
  }
  send(inputs);
}

void typeText(const std::wstring& text) {
  std::vector<INPUT> inputs;
  for (wchar_t c : text) {
    for (bool up : {false, true}) {
      INPUT input = {};
      input.type = INPUT_KEYBOARD;
      // With KEYEVENTF_UNICODE the UTF-16 unit travels in wScan and wVk stays 0, so the text does
      // not depend on the keyboard layout.
      input.ki.wScan = c;
      input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
      inputs.push_back(input);
    }
  }
  send(inputs);
}

void moveMouse(int x, int y) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  // Absolute positions span the primary screen in 65536 steps whatever its size: x = 960 on a 1920
  // pixel screen becomes 32768.
  input.mi.dx = MulDiv(x, 65536, GetSystemMetrics(SM_CXSCREEN));
  input.mi.dy = MulDiv(y, 65536, GetSystemMetrics(SM_CYSCREEN));
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  send({input});
}

void click(int x, int y) {
  // The button events carry no position and act where the pointer is, so the move goes first.
  moveMouse(x, y);
  INPUT down = {};
  down.type = INPUT_MOUSE;
  down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  INPUT up = down;
  up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  send({down, up});
}

std::uint32_t Picture::rgb(int x, int y) const {
  // Rows have no padding. Callers must keep x and y inside the picture.
  const std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * width + x) * 4];
  return (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
}

Picture capture(HWND window) {
  RECT client = {};
  GetClientRect(window, &client);
  if (client.right <= 0 || client.bottom <= 0) {
    return {};
  }
  HDC source = GetDC(window);
  Picture picture;
  {
    Canvas canvas(source, client.right, client.bottom);
    BitBlt(canvas.dc(), 0, 0, client.right, client.bottom, source, 0, 0, SRCCOPY);
    picture = canvas.picture();
  }
  ReleaseDC(window, source);
  return picture;
}

Picture childPart(const Picture& parentPicture, HWND parent, HWND child) {
  RECT area = {};
  GetClientRect(child, &area);
  // Takes the RECT as two points and moves both corners into the parent's client coordinates,
  // which are the picture's.
  MapWindowPoints(child, parent, reinterpret_cast<POINT*>(&area), 2);
  area.left = std::max<LONG>(0, area.left);
  area.top = std::max<LONG>(0, area.top);
  area.right = std::min<LONG>(parentPicture.width, area.right);
  area.bottom = std::min<LONG>(parentPicture.height, area.bottom);
  Picture part;
  if (area.right <= area.left || area.bottom <= area.top) {
    return part;
  }
  part.width = area.right - area.left;
  part.height = area.bottom - area.top;
  for (int y = area.top; y < area.bottom; ++y) {
    const auto* row = &parentPicture.bgra[(static_cast<std::size_t>(y) * parentPicture.width + area.left) * 4];
    part.bgra.insert(part.bgra.end(), row, row + static_cast<std::size_t>(part.width) * 4);
  }
  return part;
}

void savePicture(const Picture& picture, const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  // The PNG encoder is a COM object; a second initialisation of this thread only counts up.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  FrameSnapshot frame;
  frame.width = picture.width;
  frame.height = picture.height;
  frame.bgra = picture.bgra;
  savePng(frame, path);
}

TextMatch findText(const Picture& picture, const RECT& area, const TextSearch& search) {
  const Picture drawn = drawnText(search);
  const int textLuma = luminance(search.textRgb);
  const int backLuma = luminance(search.backgroundRgb);
  const RECT whole{0, 0, drawn.width, drawn.height};
  const std::vector<bool> pattern = inkMask(drawn, whole, textLuma, backLuma);
  const RECT clipped{std::max<LONG>(0, area.left), std::max<LONG>(0, area.top),
                     std::min<LONG>(picture.width, area.right),
                     std::min<LONG>(picture.height, area.bottom)};
  const int width = clipped.right - clipped.left;
  const int height = clipped.bottom - clipped.top;
  TextMatch best;
  // Also catches an area that misses the picture, whose clipped size is zero or negative. It must
  // come before inkMask, which sizes its mask from these numbers.
  if (width < drawn.width || height < drawn.height) {
    return best;
  }
  const std::vector<bool> shown = inkMask(picture, clipped, textLuma, backLuma);
  for (int top = 0; top + drawn.height <= height; ++top) {
    for (int left = 0; left + drawn.width <= width; ++left) {
      int shared = 0;
      int either = 0;
      for (int y = 0; y < drawn.height; ++y) {
        for (int x = 0; x < drawn.width; ++x) {
          const bool a = pattern[static_cast<std::size_t>(y) * drawn.width + x];
          const bool b = shown[static_cast<std::size_t>(top + y) * width + left + x];
          shared += a && b;
          either += a || b;
        }
      }
      // 90 shared pixels out of 100 inked in either mask give 0.9; stray ink in the picture lowers
      // the score just as missing ink does.
      const double agreement = either == 0 ? 0 : static_cast<double>(shared) / either;
      // Strictly greater keeps the topmost, then leftmost, of equal places. The position is in
      // picture coordinates, not relative to area.
      if (agreement > best.agreement) {
        best = {agreement, clipped.left + left, clipped.top + top};
      }
    }
  }
  return best;
}

}  // namespace vl::test
