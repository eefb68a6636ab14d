// Pictures of the real window playing the sample video, for the README and the main command:
//   window_pictures.exe PROGRAM_DIR OUT_DIR
// starts PROGRAM_DIR\Vistrel.exe --demo, saves OUT_DIR\window-settings.png (the settings panel
// shown, as the window starts) and OUT_DIR\window-playing.png (the panel hidden with the
// Settings button), read from the screen with BitBlt, then closes the window. Exit code 0 when
// both pictures were saved.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "native/media/png_writer.h"

namespace {

constexpr int kSettingsCommand = 204;

struct Search {
  DWORD process;
  HWND window;
};

BOOL CALLBACK findWindow(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  wchar_t name[64];
  if (owner == search->process && IsWindowVisible(hwnd) && GetClassNameW(hwnd, name, 64) &&
      std::wstring(name) == L"VistrelWindow") {
    search->window = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The window as it is on the screen.
bool capture(HWND window, vl::FrameSnapshot& frame) {
  RECT r{};
  GetWindowRect(window, &r);
  frame.width = r.right - r.left;
  frame.height = r.bottom - r.top;
  if (frame.width <= 0 || frame.height <= 0) {
    return false;
  }
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), frame.width, -frame.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  const bool copied = BitBlt(memory, 0, 0, frame.width, frame.height, screen, r.left, r.top, SRCCOPY);
  SelectObject(memory, old);
  const auto* p = static_cast<const uint8_t*>(bits);
  frame.bgra.assign(p, p + static_cast<size_t>(frame.width) * frame.height * 4);
  for (size_t i = 3; i < frame.bgra.size(); i += 4) {
    frame.bgra[i] = 255;
  }
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return copied;
}

// Whether the preview shows a picture: most of a row across its middle is not black. A capture
// taken while the preview repaints can catch its black fill before the frame lands on it.
bool showsVideo(const vl::FrameSnapshot& frame) {
  const int y = frame.height * 2 / 5;
  int lit = 0;
  int total = 0;
  for (int x = frame.width / 20; x < frame.width * 3 / 5; ++x, ++total) {
    const uint8_t* p = &frame.bgra[(static_cast<size_t>(y) * frame.width + x) * 4];
    if (p[0] > 40 || p[1] > 40 || p[2] > 40) ++lit;
  }
  return total > 0 && lit * 2 > total;
}

// The window as it is on the screen, once its preview shows a picture (a few tries).
bool savePicture(HWND window, const std::filesystem::path& png) {
  for (int attempt = 0;; ++attempt) {
    vl::FrameSnapshot frame;
    if (!capture(window, frame)) {
      return false;
    }
    if (showsVideo(frame) || attempt == 10) {
      try {
        vl::savePng(frame, png);
      } catch (const std::exception& error) {
        fprintf(stderr, "%s\n", error.what());
        return false;
      }
      return true;
    }
    Sleep(300);
  }
}


}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: window_pictures PROGRAM_DIR OUT_DIR\n");
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::filesystem::path program = std::filesystem::absolute(argv[1]);
  const std::filesystem::path out = std::filesystem::absolute(argv[2]);
  std::filesystem::create_directories(out);
  std::wstring command = L"\"" + (program / L"Vistrel.exe").wstring() + L"\" --demo";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, program.c_str(), &startup, &info)) {
    fprintf(stderr, "Vistrel.exe did not start (%lu)\n", GetLastError());
    return 1;
  }
  Search search{info.dwProcessId, nullptr};
  for (int i = 0; i < 300 && search.window == nullptr; ++i) {
    if (WaitForSingleObject(info.hProcess, 100) == WAIT_OBJECT_0) {
      break;
    }
    EnumWindows(findWindow, reinterpret_cast<LPARAM>(&search));
  }
  bool saved = false;
  if (search.window == nullptr) {
    fprintf(stderr, "The window did not appear\n");
  } else {
    SetForegroundWindow(search.window);
    Sleep(3000);  // the sample plays from the start; let a few seconds of it show
    saved = savePicture(search.window, out / L"window-settings.png");
    PostMessageW(search.window, WM_COMMAND, MAKEWPARAM(kSettingsCommand, BN_CLICKED), 0);
    Sleep(1500);
    saved = savePicture(search.window, out / L"window-playing.png") && saved;
    PostMessageW(search.window, WM_CLOSE, 0, 0);
  }
  if (WaitForSingleObject(info.hProcess, 20000) != WAIT_OBJECT_0) {
    fprintf(stderr, "The window did not close; ending it\n");
    TerminateProcess(info.hProcess, 1);
    saved = false;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  CoUninitialize();
  return saved ? 0 : 1;
}
