// The ids of the window's controls. 200 to 206 are children of the main window; every other id
// is a child of the settings panel; 400 to 405 are the panel's section headers.
#pragma once

namespace vl {

// A namespace, not an enum class: ids are compared with WM_COMMAND's low word as plain ints.
namespace ControlId {
enum Id : int {
  Stream = 200,
  Record = 201,
  Screenshot = 202,
  FullScreen = 203,
  ShowSettings = 204,
  Connection = 205,
  Address = 206,
  RecordingOnly = 207,
  RecordOnHeadset = 208,
  Resolution = 209,
  FrameRate = 210,
  Preset = 211,
  Crf = 212,
  RecordAudio = 213,
  GameAudio = 214,
  Microphone = 215,
  Mix = 216,
  AudioQuality = 217,
  User = 218,
  VideoPort = 219,
  HeadsetCaptures = 220,
  ShowLastCapture = 221,
  SetupGuide = 222,
  PlaySample = 223,
  TrustPc = 224,
  Appearance = 225,
  CheckUpdates = 226,
  AutoUpdates = 227,
  RtmpTarget = 228,
  RtmpBitrate = 229,
  InstallApp = 230,
  VirtualWebcam = 231,
  AudioSection = 400,
  VideoSection = 401,
  RtmpSection = 402,
  ConnectionSection = 403,
  CapturesSection = 404,
  AppearanceSection = 405,
};
}  // namespace ControlId

// The window controls: children of the main window, placed by the layout.
constexpr bool isWindowControl(int id) { return id >= 200 && id <= 206; }

// A section header of the settings panel.
constexpr bool isSectionHeader(int id) { return id >= 400 && id <= 405; }

}  // namespace vl
