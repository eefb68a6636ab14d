// The window's side of the virtual camera: the "Surface Virtual Webcam" box starts it on a
// background task (the start may wait for the elevated camera-source setup) and closes it.
// The refresh timer feeds it; the end of a connection turns it black.
#include <windows.h>

#include <exception>
#include <memory>
#include <string>

#include "common/window_messages.h"
#include "native/app/app.h"
#include "native/app/control_id.h"
#include "native/link/text.h"

namespace vl {

void App::startCamera() {
  if (cameraBusy) {
    return;
  }
  cameraBusy = true;
  EnableWindow(control(ControlId::VirtualWebcam), FALSE);
  async(Job::Camera, [this] {
    auto result = std::make_unique<std::string>();
    try {
      camera.start();
    } catch (const std::exception& error) {
      *result = error.what();
    }
    if (PostMessageW(window, WM_APP_CAMERA_START_RESULT, 0, reinterpret_cast<LPARAM>(result.get()))) {
      result.release();  // the window procedure owns it now
    } else {
      camera.close();  // nobody is left to feed or close it
    }
  });
}

void App::cameraCommand() {
  if (isChecked(ControlId::VirtualWebcam)) {
    startCamera();
    return;
  }
  cameraOn = false;
  camera.close();
}

void App::cameraStartResult(const std::string& error) {
  cameraBusy = false;
  cameraOn = error.empty();
  HWND box = control(ControlId::VirtualWebcam);
  EnableWindow(box, TRUE);
  SendMessageW(box, BM_SETCHECK, cameraOn ? BST_CHECKED : BST_UNCHECKED, 0);
  if (!cameraOn) {
    const std::string message =
        error +
        "\n\nIf Windows denied camera access, enable Camera access and Let desktop apps access your "
        "camera in Settings, then try again.";
    MessageBoxW(window, fromUtf8(message).c_str(), L"Vistrel Camera", MB_ICONERROR);
  }
}

}  // namespace vl
