// The one application object of window mode. VistrelMain builds it on its stack and App::run
// drives it. It owns the windows and controls, its copy of the user's settings, the current
// session, the sample video, the futures of its background tasks and every flag and text the
// window shows. Every member is used on the user-interface thread only, except post (any
// thread) and the fields marked shared below.
//
// The operations are spread over one file per concept; each declaration names its file.
#pragma once

#include <windows.h>
// windows.h first.
#include <shobjidl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/updater_api.h"
#include "native/app/job.h"
#include "native/app/panel_section.h"
#include "native/link/settings.h"
#include "native/media/media.h"
#include "native/media/virtual_camera.h"
#include "native/session/event.h"
#include "native/session/session.h"

namespace vl {

// One created control of the window or the settings panel, in creation order.
struct Control {
  HWND hwnd = nullptr;
  int id = 0;  // its ControlId; 0 for a text label
  // Place and size in 96-dpi units: panel content coordinates (before scrolling and before
  // collapsed sections are taken out); 0, 0 for the window controls, which layout places.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int section = -1;  // index into App::sections; -1 for none
};

class App {
 public:
  // Settings come from settings.ini, read once; nothing else is created here.
  App();
  // Waits for every task still running and deletes the session; the normal way out of run has
  // already stopped them.
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // --- State and events (app_state.cpp) ---
  // Any thread: hands the event of `job` to the user-interface thread (a decoded frame only
  // sets frameAvailable). Lost once the window is gone.
  void post(Event event, Job job = Job::Session);
  // Runs one background task of `job`; a std::exception escaping it becomes that job's Error.
  void async(Job job, std::function<void()> task);
  // The media the window shows: the sample video's, else the session's; possibly empty.
  std::shared_ptr<Media> currentMedia();
  // Changes only what belongs to `job`, besides the texts.
  void onEvent(Event event, Job job = Job::Session);
  // One exclusive operation of `job` begins: busy, until that job's own events end it.
  void holdBusy(Job job);
  // An operation's start: its status replaces the last result in the status line.
  void startStatus(std::wstring text);

  // --- Main window and message loop (app_window.cpp, app_window_proc.cpp) ---
  // Returns the exit code: the last message's wParam, 1 when the window cannot be created.
  int run(HINSTANCE instance, int showCommand, bool sampleVideo, const UpdaterApi* updater,
          std::wstring verb);
  static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // Shared by the preview and the settings panel.
  static LRESULT CALLBACK childProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void toggleFullScreen();
  // The main window's handling of one message, inside proc's error handler.
  LRESULT handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handleChild(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void tick();
  void close();
  // Scrolls the panel for WM_VSCROLL (wheelDelta 0) or WM_MOUSEWHEEL.
  void scrollPanel(int scrollCode, int wheelDelta);
  // When an exception leaves run with the window up: nothing may reach the App afterwards.
  void abandonWindow();

  // --- The end of the Windows session (app_end_session.cpp) ---
  // WM_QUERYENDSESSION (always answered yes): names the work still to finish for Windows to show.
  void queryEndSession();
  // WM_ENDSESSION: when the session ends, finishes and waits for what closing would finish,
  // since the process goes soon after; then, or when it was cancelled, removes that reason.
  void endSession(bool ending);

  // --- Connecting and recording (app_connect.cpp) ---
  void connect();
  // quick: save into the Videos folder without asking (the action verbs).
  void record(bool quick);
  // Background task: finalises a local recording; holds media so it outlives the session.
  void finishLocal(std::shared_ptr<Media> media);

  // --- Headset operations (app_headset.cpp) ---
  // A verified download of a capture (name UTF-8; folder on the headset, may be empty).
  void fetch(const std::string& name, const std::filesystem::path& destination,
             const std::string& folder);
  void library();
  // listing: the captures-list task's text after its "LIBRARY" line.
  void showCapturesMenu(const std::string& listing);
  void trust();
  void installHeadset();
  void screenshot(bool quick);

  // --- Virtual camera (app_camera.cpp) ---
  // Starts the camera on a background task; its result arrives as WM_APP_CAMERA_START_RESULT.
  void startCamera();
  // Command 231: checking the box starts the camera, unchecking closes it.
  void cameraCommand();
  // WM_APP_CAMERA_START_RESULT: empty text = started, else the error text (UTF-8).
  void cameraStartResult(const std::string& error);

  // --- Capture save locations (app_save_locations.cpp) ---
  // The path the user chose in the save dialog, or empty when cancelled.
  std::filesystem::path chooseSavePath(const std::wstring& extension,
                                       const std::wstring& proposedName);

  // --- Controls and settings panel (app_controls.cpp) ---
  void onCreate();
  // x, y, width, height in 96-dpi units; parent null = the main window.
  HWND addControl(int id, const std::wstring& className, const std::wstring& text,
                  DWORD style, int x, int y, int width, int height, HWND parent = nullptr);
  HWND addLabel(const std::wstring& text, int x, int y, int width, HWND parent = nullptr);
  HWND control(int id) const;
  bool isChecked(int id) const;
  std::string controlText(int id) const;  // UTF-8
  // Reads every panel control into settings, validates and saves; throws on failure.
  void readSettings();
  // Every control's text and enable state from the flags; refreshes the taskbar and repaints.
  void updateControls();
  void updateCrfLabel();
  void keepFocusVisible();

  // --- Layout, appearance and fonts (app_layout.cpp, app_appearance.cpp) ---
  void layout();
  void applyAppearance();
  void createFonts();

  // --- Painting (app_paint.cpp) ---
  void paint();
  void drawButton(const DRAWITEMSTRUCT& item);
  // kind 0 to 4; x, y: the glyph box's top-left corner in pixels.
  void drawGlyph(HDC dc, int x, int y, int kind, COLORREF colour);
  void paintPreview(HWND previewWindow);
  // Subclass procedure of the owner-drawn buttons 200, 201 and 202.
  static LRESULT CALLBACK buttonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR subclassId, DWORD_PTR refData);

  // --- Sample video (app_sample_video.cpp) ---
  void demo();

  // --- Commands and action verbs (app_commands.cpp) ---
  // The WM_COMMAND branch of proc: the command id and the notification code.
  void command(int id, int notification);
  // Runs one action verb when the state allows it.
  void action(const std::wstring& verb);

  // --- Taskbar and jump list (app_shell.cpp) ---
  // Never throws.
  void updateShell(bool frameLive);
  // A new icon the caller destroys; null on failure.
  HICON badgeIcon(int size, bool liveDot, bool recordingDot, bool overlay);

  // --- Fields, in this order ---
  std::vector<Section> sections;
  int currentSection = -1;  // the section newly added panel controls join; -1 = none
  int panelContentHeight = 0;
  HICON appIcon = nullptr;
  HICON badgeIconBig = nullptr;
  HICON badgeIconSmall = nullptr;
  bool taskbarButtonCreated = false;
  int shellKey = -1;  // last shell state shown; -1 forces the next refresh
  std::uint64_t shellRetryTick = 0;
  ITaskbarList3* taskbar = nullptr;  // released by the destructor
  // Shared: read by every poster, set once when the window is created.
  HWND window = nullptr;
  HWND preview = nullptr;
  HWND panel = nullptr;
  HWND crfLabel = nullptr;
  HINSTANCE instance = nullptr;
  const UpdaterApi* updater = nullptr;
  bool updaterAvailable = false;
  bool updating = false;  // the updater may close the application; every control is disabled
  HFONT font = nullptr;
  HFONT titleFont = nullptr;
  HFONT smallFont = nullptr;
  HBRUSH backgroundBrush = nullptr;
  HBRUSH surfaceBrush = nullptr;
  bool dark = false;
  bool highContrast = false;
  // The appearance setting that applyAppearance last put on screen (-1 before the first).
  int appliedAppearance = -1;
  COLORREF surface = RGB(255, 255, 255);
  COLORREF background = RGB(246, 247, 249);
  COLORREF text = RGB(25, 31, 40);
  COLORREF muted = RGB(100, 110, 123);
  std::vector<Control> controls;
  Settings settings;
  // Shared with the camera-start task; it serialises itself.
  VirtualCamera camera;
  bool cameraOn = false;  // the camera runs and the timer feeds it
  bool cameraBusy = false;  // a camera start is in progress
  std::unique_ptr<Session> session;
  std::shared_ptr<Media> demoMedia;
  std::thread demoThread;
  std::atomic<bool> stop = false;  // shared: read by the sample-video thread
  std::vector<std::future<void>> tasks;
  bool connected = false;  // a session or the sample video runs
  // Sessions and sample videos begun so far: code after a modal step sees a new one.
  std::uint64_t connections = 0;
  bool streaming = false;  // the session reported its start, or the sample video plays
  bool recording = false;  // a local or headset recording runs
  bool busy = false;       // one exclusive operation is pending
  Job busyWith = Job::Session;  // whose operation that is, while busy
  // A headset recording's start or stop was sent and not yet answered; an Ended that finds it
  // set releases busy, which nothing else would.
  bool headsetRequestPending = false;
  bool closing = false;
  bool fullScreen = false;
  bool settingsVisible = true;
  bool disconnecting = false;
  bool installing = false;
  bool recordingOnHeadset = false;
  std::string headsetRecordingName;
  std::wstring recordingPath;
  std::wstring lastSaved;
  std::wstring status = L"Ready to connect";
  std::wstring notice;  // shown instead of the status while not empty
  int dpi = 96;
  int panelScroll = 0;
  int wheelRemainder = 0;  // wheel delta not yet scrolled: touchpads send less than a notch
  RECT savedRect = {};
  LONG_PTR savedStyle = 0;
  std::chrono::steady_clock::time_point recordingStart = {};
  // Shared: set by the decoding and sample-video threads, consumed by the timer.
  std::atomic<bool> frameAvailable = false;
};

}  // namespace vl
