// The main window's procedure, the preview's and panel's procedure, the refresh timer, closing
// and the full-screen switch.
#include <windows.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/window_messages.h"
#include "native/app/action_request.h"
#include "native/app/app.h"
#include "native/app/control_id.h"
#include "native/app/panel_scroll.h"
#include "native/app/taskbar_message.h"
#include "native/app/window_layout.h"
#include "native/link/text.h"

namespace vl {
namespace {

App* appOf(HWND hwnd) { return reinterpret_cast<App*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

// WM_NCCREATE: the App from the creation parameter becomes the window's user data.
App* attach(HWND hwnd, LPARAM lParam) {
  auto* app = static_cast<App*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(app));
  return app;
}

// The error handler of both procedures: the message's failure becomes the notice.
LRESULT failed(App& app, const std::exception& error, HWND hwnd, UINT message, WPARAM wParam,
               LPARAM lParam) {
  app.busy = false;
  app.notice = fromUtf8(error.what());
  app.updateControls();
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Both procedures: the App from the window's user data handles the message inside the handler.
LRESULT dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                 LRESULT (App::*handler)(HWND, UINT, WPARAM, LPARAM)) {
  App* app = appOf(hwnd);
  if (app == nullptr) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  try {
    return (app->*handler)(hwnd, message, wParam, lParam);
  } catch (const std::exception& error) {
    return failed(*app, error, hwnd, message, wParam, lParam);
  }
}

void setAutoUpdateCheck(App& app) {
  SendMessageW(app.control(ControlId::AutoUpdates), BM_SETCHECK,
               app.updater->getAutomatic() ? BST_CHECKED : BST_UNCHECKED, 0);
}

LRESULT colours(App& app, HDC dc) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, app.text);
  SetBkColor(dc, app.surface);
  return reinterpret_cast<LRESULT>(app.surfaceBrush);
}

}  // namespace

LRESULT CALLBACK App::proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    attach(hwnd, lParam)->window = hwnd;
  }
  return dispatch(hwnd, message, wParam, lParam, &App::handle);
}

LRESULT App::handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (WM_TASKBAR_BUTTON_CREATED != 0 && message == WM_TASKBAR_BUTTON_CREATED) {
    taskbarButtonCreated = true;
    if (taskbar != nullptr) {
      taskbar->Release();
      taskbar = nullptr;
    }
    shellKey = -1;
    shellRetryTick = 0;
    updateControls();
    return 0;
  }
  switch (message) {
    case WM_CREATE:
      onCreate();
      return 0;
    case WM_DESTROY:
      updating = streaming = recording = busy = closing = disconnecting = connected = false;
      shellKey = -1;
      shellRetryTick = 0;
      updateShell(false);
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      layout();
      return 0;
    case WM_PAINT:
      paint();
      return 0;
    case WM_CLOSE:
      close();
      return 0;
    case WM_QUERYENDSESSION:
      queryEndSession();
      return TRUE;
    case WM_ENDSESSION:
      endSession(wParam != FALSE);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETTINGCHANGE:
      applyAppearance();
      return 0;
    case WM_ACTIVATEAPP:
      if (wParam != 0 && updaterAvailable) {
        setAutoUpdateCheck(*this);
      }
      break;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      const Size smallest = minimumTrackingSize(dpi);
      limits->ptMinTrackSize = {smallest.width, smallest.height};
      return 0;
    }
    case WM_DRAWITEM:
      if (wParam >= ControlId::Stream && wParam <= ControlId::Screenshot) {
        drawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return 1;
      }
      break;
    case WM_COPYDATA: {
      const auto* request = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      const std::optional<std::wstring> verb =
          request == nullptr
              ? std::nullopt
              : actionRequestVerb(true, request->dwData, request->lpData, request->cbData);
      if (!verb) {
        return 0;
      }
      action(*verb);
      return 1;
    }
    case WM_COMMAND:
      command(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_TIMER:
      tick();
      return 0;
    case WM_HSCROLL:
      if (reinterpret_cast<HWND>(lParam) == control(ControlId::Crf)) {
        updateCrfLabel();
      }
      if (!connected) {
        readSettings();
      }
      return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
      return colours(*this, reinterpret_cast<HDC>(wParam));
    case WM_POWERBROADCAST:
      if (wParam == PBT_APMSUSPEND) {
        if (session) {
          session->stop();
        }
        stop = true;
      }
      return TRUE;
    case WM_DPICHANGED: {
      dpi = HIWORD(wParam);
      createFonts();
      shellKey = -1;
      updateControls();
      const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER);
      layout();
      return 0;
    }
    case WM_APP_EVENT: {
      // Owned before onEvent runs, so a throwing handling frees it too.
      const std::unique_ptr<Event> event(reinterpret_cast<Event*>(lParam));
      onEvent(std::move(*event), static_cast<Job>(wParam));
      return 0;
    }
    case WM_APP_CAMERA_START_RESULT: {
      // Owned before the result is shown, so a throwing handling frees it too.
      const std::unique_ptr<std::string> result(reinterpret_cast<std::string*>(lParam));
      cameraStartResult(*result);
      return 0;
    }
    case WM_APP_CAN_INSTALL_UPDATE:
      if (connected || recording || busy || !tasks.empty() || closing) {
        notice = L"End streaming and finish saving before installing an update.";
        updateControls();
        return 0;
      }
      updating = true;
      updateControls();
      return 1;
    case WM_APP_UPDATE_FAILED:
      updating = false;
      notice = L"The update could not be downloaded or verified. Nothing was installed; you can try again.";
      updateControls();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void App::tick() {
  if (frameAvailable.exchange(false) && connected) {
    if (!recording) {
      status = L"Live preview · Silent";
    }
    if (cameraOn) {
      if (const std::shared_ptr<Media> media = currentMedia()) {
        camera.publish(media->snapshot());
      }
    }
    updateControls();
  }
  for (auto task = tasks.begin(); task != tasks.end();) {
    if (task->wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      ++task;
      continue;
    }
    std::future<void> done = std::move(*task);
    task = tasks.erase(task);
    done.get();
  }
  if (closing && !connected && !busy && tasks.empty()) {
    DestroyWindow(window);
    return;
  }
  if (recording) {
    InvalidateRect(window, nullptr, FALSE);
  }
  // A shell refresh that failed is retried once its gate has passed, also while nothing else
  // refreshes the controls (idle after End), so a stale dot or task does not stay for ever.
  const std::shared_ptr<Media> media = currentMedia();
  updateShell(media != nullptr && media->hasFrame());
}

void App::close() {
  closing = true;
  if (connected) {
    if (session) {
      session->stop();
    }
    stop = true;
    startStatus(L"Finishing capture before closing…");
    updateControls();
    return;
  }
  if (!busy && tasks.empty()) {
    DestroyWindow(window);
  }
}

void App::toggleFullScreen() {
  fullScreen = !fullScreen;
  if (fullScreen) {
    GetWindowRect(window, &savedRect);
    savedStyle = GetWindowLongPtrW(window, GWL_STYLE);
    SetWindowLongPtrW(window, GWL_STYLE, savedStyle & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& area = monitor.rcMonitor;
    SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left,
                 area.bottom - area.top, SWP_FRAMECHANGED);
  } else {
    SetWindowLongPtrW(window, GWL_STYLE, savedStyle);
    SetWindowPos(window, nullptr, savedRect.left, savedRect.top, savedRect.right - savedRect.left,
                 savedRect.bottom - savedRect.top, SWP_FRAMECHANGED | SWP_NOZORDER);
  }
  layout();
}

LRESULT CALLBACK App::childProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    attach(hwnd, lParam);
  }
  return dispatch(hwnd, message, wParam, lParam, &App::handleChild);
}

LRESULT App::handleChild(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd == preview && message == WM_SIZE) {
    InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
  }
  if (hwnd == preview && message == WM_PAINT) {
    paintPreview(hwnd);
    return 0;
  }
  switch (message) {
    case WM_ERASEBKGND: {
      RECT client = {};
      GetClientRect(hwnd, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, surfaceBrush);
      return 1;
    }
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_HSCROLL:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
      return SendMessageW(window, message, wParam, lParam);
    case WM_VSCROLL:
      scrollPanel(LOWORD(wParam), 0);
      return 0;
    case WM_MOUSEWHEEL:
      scrollPanel(-1, GET_WHEEL_DELTA_WPARAM(wParam));
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

void App::scrollPanel(int scrollCode, int wheelDelta) {
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  GetScrollInfo(panel, SB_VERT, &info);
  const PanelScrollBar bar{info.nMax, static_cast<int>(info.nPage), info.nTrackPos};
  panelScroll = scrollCode >= 0 ? panelScrollForCode(panelScroll, scrollCode, bar, dpi)
                                : panelScrollForWheel(panelScroll, wheelDelta, wheelRemainder, bar, dpi);
  layout();
}

}  // namespace vl
