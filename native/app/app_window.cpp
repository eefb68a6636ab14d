// App::run: the window classes, the main window, the message loop and the teardown after it.
#include <windows.h>
// windows.h first; gdiplus.h needs objidl.h's PROPID.
#include <objidl.h>
#include <gdiplus.h>

#include <stdexcept>
#include <utility>

#include "common/window_messages.h"
#include "native/app/app.h"
#include "native/app/control_id.h"
#include "native/app/window_layout.h"

namespace vl {
namespace {

constexpr wchar_t kPreviewClass[] = L"VistrelPreview";
constexpr wchar_t kPanelClass[] = L"VistrelPanel";

// GDI+ is shut down on every way out of run.
class GdiplusSession {
 public:
  GdiplusSession() {
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok) {
      throw std::runtime_error("Could not initialize desktop icon rendering");
    }
  }
  ~GdiplusSession() { Gdiplus::GdiplusShutdown(token_); }
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;

 private:
  ULONG_PTR token_ = 0;
};

// The module that holds the window procedures: the application library, whose icon 1 it is.
HMODULE thisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&App::proc), &module);
  return module;
}

void registerClass(const wchar_t* name, WNDPROC procedure, HINSTANCE instance, HICON icon) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = icon;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = name;
  RegisterClassW(&windowClass);
}

HACCEL createAccelerators() {
  ACCEL keys[] = {
      {FVIRTKEY | FCONTROL | FSHIFT, 'R', ControlId::Record},
      {FVIRTKEY | FCONTROL | FSHIFT, 'S', ControlId::Screenshot},
      {FVIRTKEY, VK_F11, ControlId::FullScreen},
      {FVIRTKEY, VK_F9, ControlId::ShowSettings},
  };
  return CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));
}

Box placeOf(const RECT& rect) {
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

// Grows a window created smaller than its minimum (a dpi above 96) before it is first shown;
// true: show it maximised.
bool prepareStart(HWND window, int dpi) {
  // The work area of the window's own monitor, in physical pixels.
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT area = monitor.rcWork;
  RECT created = {};
  GetWindowRect(window, &created);
  const WindowStart start = windowStart(placeOf(created), dpi, placeOf(area));
  if (!start.maximised && !(start.place == placeOf(created))) {
    SetWindowPos(window, nullptr, start.place.x, start.place.y, start.place.width, start.place.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return start.maximised;
}

template <typename Handle>
void deleteObject(Handle& object) {
  if (object != nullptr) {
    DeleteObject(object);
    object = nullptr;
  }
}

void destroyIcon(HICON& icon) {
  if (icon != nullptr) {
    DestroyIcon(icon);
    icon = nullptr;
  }
}

}  // namespace

int App::run(HINSTANCE launcherInstance, int showCommand, bool sampleVideo,
             const UpdaterApi* updaterTable, std::wstring verb) {
  const GdiplusSession gdiplus;
  updater = updaterTable;
  instance = launcherInstance;

  appIcon = LoadIconW(thisModule(), MAKEINTRESOURCEW(1));
  registerClass(kMainWindowClass, &App::proc, instance, appIcon);
  registerClass(kPreviewClass, &App::childProc, instance, appIcon);
  registerClass(kPanelClass, &App::childProc, instance, appIcon);

  if (CreateWindowExW(WS_EX_APPWINDOW, kMainWindowClass, L"Vistrel",
                      WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, 1100,
                      760, nullptr, nullptr, instance, this) == nullptr) {
    return 1;
  }

  HACCEL accelerators = nullptr;
  MSG message = {};
  try {
    ShowWindow(window, prepareStart(window, dpi) ? SW_SHOWMAXIMIZED : showCommand);
    if (updater != nullptr) {
      updaterAvailable = updater->init(window);
    }
    const HWND autoUpdates = control(ControlId::AutoUpdates);
    EnableWindow(autoUpdates, updaterAvailable);
    if (updaterAvailable) {
      SendMessageW(autoUpdates, BM_SETCHECK, updater->getAutomatic() ? BST_CHECKED : BST_UNCHECKED,
                   0);
    }
    if (sampleVideo) {
      demo();
    }
    if (!verb.empty()) {
      action(verb);
    }

    accelerators = createAccelerators();
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      const bool keyDown = message.message == WM_KEYDOWN;
      if (keyDown && message.wParam == VK_ESCAPE && fullScreen) {
        toggleFullScreen();
        continue;
      }
      if (!TranslateAcceleratorW(window, accelerators, &message) &&
          !IsDialogMessageW(window, &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      if (keyDown && message.wParam == VK_TAB) {
        keepFocusVisible();
      }
    }
  } catch (...) {
    if (accelerators != nullptr) {
      DestroyAcceleratorTable(accelerators);
    }
    abandonWindow();
    throw;
  }

  if (updater != nullptr) {
    updater->shutdown();
  }
  DestroyAcceleratorTable(accelerators);
  stop = true;
  if (demoThread.joinable()) {
    demoThread.join();
  }
  std::unique_ptr<Session> last = std::move(session);
  last.reset();
  for (std::future<void>& task : tasks) {
    task.wait();
  }
  destroyIcon(badgeIconBig);
  destroyIcon(badgeIconSmall);
  deleteObject(font);
  deleteObject(titleFont);
  deleteObject(smallFont);
  deleteObject(backgroundBrush);
  deleteObject(surfaceBrush);
  return static_cast<int>(message.wParam);
}

// The window outlives nothing: the sample thread is stopped and joined (a joinable thread
// would end the process in std::thread's destructor), the windows forget the App, the timer
// stops and the window goes, so no tick or event reaches the App once it is destroyed.
// Events still queued are freed; later posts fail and free their own.
void App::abandonWindow() {
  stop = true;
  if (demoThread.joinable()) {
    demoThread.join();
  }
  if (updater != nullptr) {
    updater->shutdown();
  }
  if (window == nullptr) {
    return;
  }
  KillTimer(window, 1);
  for (HWND child : {preview, panel}) {
    if (child != nullptr) {
      SetWindowLongPtrW(child, GWLP_USERDATA, 0);
    }
  }
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  MSG queued = {};
  while (PeekMessageW(&queued, window, WM_APP_EVENT, WM_APP_EVENT, PM_REMOVE)) {
    delete reinterpret_cast<Event*>(queued.lParam);
  }
  DestroyWindow(window);
}

}  // namespace vl
