// The live picture offered to other applications as the webcam "Vistrel Camera": a Windows 11
// virtual camera of Frame Server whose media source (Vistrel.Camera.dll, another process)
// reads the pictures this class publishes into its camera mailbox file.
#pragma once

#include <windows.h>
// windows.h first.
#include <wrl/client.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "common/camera_source_ids.h"
#include "common/windows_gaps.h"
#include "native/media/camera_letterbox.h"
#include "native/media/frame_snapshot.h"

namespace vl {

inline constexpr wchar_t kCameraFriendlyName[] = L"Vistrel Camera";

class VirtualCamera {
 public:
  VirtualCamera() = default;
  VirtualCamera(const VirtualCamera&) = delete;
  VirtualCamera& operator=(const VirtualCamera&) = delete;
  ~VirtualCamera();

  // This Windows can host a virtual camera: build 22000 or later and the sensor-group library
  // with MFCreateVirtualCamera.
  static bool isSupported();

  // Creates the mailbox and starts the camera; returns at once when started. Runs the setup
  // program elevated (and waits for it) when the registered media source is missing or differs
  // from the one beside the program, so never call it on the UI thread. Throws
  // std::runtime_error with a complete message; a failed start leaves everything closed.
  // COM must be initialised on the calling thread.
  void start();

  // Writes the frame, letterboxed, into the mailbox; drops it silently when there is no
  // mailbox, the frame is empty or inconsistent, or the media source holds the mailbox.
  void publish(const FrameSnapshot& frame);

  // Zeroes the whole mailbox (no picture), waiting for the media source to let go.
  void clear();

  // Clears the mailbox, removes the camera and closes everything; any number of times.
  void close();

 private:
  friend struct VirtualCameraProbe;  // tests reach the mailbox without a camera

  void createMailbox();
  // Both with mutex held.
  void clearLocked();
  void releaseMailbox();  // unmaps the view, closes the mapping and the file

  HMODULE sensorGroup = nullptr;
  Microsoft::WRL::ComPtr<IMFVirtualCamera> camera;
  HANDLE mailboxFile = nullptr;
  HANDLE mailboxMapping = nullptr;
  std::uint8_t* mailboxView = nullptr;
  std::wstring mailboxPath;
  std::mutex mutex;
  CameraLetterbox letterbox;  // guarded by mutex, like the mailbox
};

}  // namespace vl
