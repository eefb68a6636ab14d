// What the taskbar button, the window icons and the jump list show for the application's state:
// one key over the state flags, and the tasks, overlay text and badge geometry it decides.
#pragma once

#include <cstdint>
#include <vector>

namespace vl {

// The inputs of one shell refresh, in key order.
struct ShellFlags {
  bool connected = false;          // C
  bool streaming = false;          // S
  bool frameLive = false;          // L: the current media holds a decoded frame
  bool recordingOnlyView = false;  // V: recording-only is on and no sample video runs
  bool recording = false;          // R
  bool busy = false;               // B
  bool disconnecting = false;      // D
  bool closingOrUpdating = false;  // X
};

// Bits of the shell state key.
enum ShellKeyBit : int {
  kShellConnected = 1 << 0,
  kShellRecording = 1 << 1,
  kShellRecordAvailable = 1 << 2,
  kShellScreenshotAvailable = 1 << 3,
  kShellStartAvailable = 1 << 4,
  kShellStopAvailable = 1 << 5,
  kShellLive = 1 << 6,
  kShellRecordingOnlyView = 1 << 7,
};

// Folds the flags into the key; every visible decision below depends only on it. The derived
// conditions follow the window's own buttons.
int shellStateKey(const ShellFlags& flags);

// The window icons and the taskbar button are shown again only when the key differs from the
// one shown and the retry gate of a failed refresh has passed.
bool shellRefreshDue(int key, int shownKey, uint64_t now, uint64_t retryTick);

// The earliest retry after a refresh that does not complete.
constexpr uint64_t kShellRetryMs = 5000;

// AppUserModelID the jump list belongs to.
inline constexpr wchar_t kAppUserModelId[] = L"app.vistrel.desktop";

// One jump-list user task: the program runs with "--action " followed by the verb.
struct JumpListTask {
  const wchar_t* title;
  const wchar_t* verb;
};

// The tasks of a key, in jump-list order.
std::vector<JumpListTask> jumpListTasks(int key);

// The taskbar overlay's description of a key.
const wchar_t* overlayDescription(int key);

// Which dots a key shows (the window icons and the overlay alike).
bool shellShowsLiveDot(int key);
bool shellShowsRecordingDot(int key);

// Where the dots lie on a badge icon of the given edge, in icon pixels.
struct BadgeGeometry {
  float diameter;
  float liveLeft;
  float recordingLeft;
  float top;
  float penWidth;
};

// overlay: the taskbar overlay (transparent, bigger dots); otherwise a window icon.
BadgeGeometry badgeGeometry(int size, bool overlay);

// Edge of the taskbar overlay icon.
constexpr int kOverlayIconSize = 32;

// ARGB fills and outline of the dots.
constexpr uint32_t kLiveDotColour = 0xFF28B493;
constexpr uint32_t kRecordingDotColour = 0xFFE53935;
constexpr uint32_t kDotOutlineColour = 0xFFFFFFFF;

}  // namespace vl
