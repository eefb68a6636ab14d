// The window's controls and the settings panel: building them, reading the panel back into the
// settings, and every text and enable state that follows the App's flags.
#include "native/app/app.h"

#include <commctrl.h>
#include <dwmapi.h>
#include <uxtheme.h>

#include <string_view>

#include "build_settings.h"
#include "common/windows_gaps.h"
#include "native/app/control_id.h"
#include "native/app/control_rows.h"
#include "native/app/control_states.h"
#include "native/app/panel_values.h"
#include "native/app/window_layout.h"
#include "native/link/settings_file.h"
#include "native/link/text.h"

namespace vl {
namespace {

// Builds the child windows from tables of rows and then moves data between them and the App in
// both directions. Every window made by addControl or addLabel is entered in the controls list
// with its unscaled position, and lookup, theming, fonts and focus scrolling all work from that
// list. onCreate fills it once, with the saved settings as starting values. From then on
// readSettings carries the panel into the settings and to disk, while updateControls carries the
// App's flags back to captions and enabled states. Combo boxes are exchanged by index, so the item
// order is part of what the settings reader relies on.
constexpr UINT_PTR kRefreshTimer = 1;

// Headers, check boxes and push buttons are all BUTTON windows and fall to the default; rowStyle
// tells them apart. Panel labels and hints do not get here, because onCreate sends them to
// addLabel.
const wchar_t* rowClass(RowKind kind) {
  switch (kind) {
    case RowKind::DropList:
    case RowKind::ComboList: return L"COMBOBOX";
    case RowKind::Slider: return TRACKBAR_CLASSW;
    case RowKind::Edit:
    case RowKind::PasswordEdit:
    case RowKind::NumberEdit: return L"EDIT";
    default: return L"BUTTON";
  }
}

// Only the kind-specific bits; addControl adds the child, visible and tab stop styles.
// BS_OWNERDRAW has to be returned alone, since addControl compares the whole value with it to
// decide on subclassing.
DWORD rowStyle(RowKind kind) {
  switch (kind) {
    case RowKind::Header: return BS_AUTOCHECKBOX | BS_PUSHLIKE | BS_LEFT;
    case RowKind::CheckBox: return BS_AUTOCHECKBOX;
    case RowKind::DropList: return CBS_DROPDOWNLIST | WS_VSCROLL;
    case RowKind::ComboList: return CBS_DROPDOWNLIST;
    case RowKind::Slider: return TBS_AUTOTICKS | TBS_TOOLTIPS;
    case RowKind::Edit: return ES_AUTOHSCROLL;
    case RowKind::PasswordEdit: return ES_PASSWORD | ES_AUTOHSCROLL;
    case RowKind::NumberEdit: return ES_NUMBER;
    case RowKind::OwnerButton: return BS_OWNERDRAW;
    default: return BS_PUSHBUTTON;
  }
}

// The build number Windows reports (RtlGetVersion is not subject to compatibility shims).
DWORD windowsBuild() {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  // ntdll is loaded in every process, so a handle without a reference is enough and nothing has to
  // be freed.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto getVersion =
      ntdll == nullptr ? nullptr : reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  // Zero stands for an unknown build. It fails the minimum-build test in onCreate, so the backdrop
  // is simply left out.
  return getVersion != nullptr && getVersion(&info) == 0 ? info.dwBuildNumber : 0;
}

// The whole window text: the buffer has room for the terminating NUL, which GetWindowTextW
// always writes (a buffer of the text's length alone loses the last character).
std::wstring windowText(HWND hwnd) {
  // Windows may report more than the real length here, so the string is cut to the copied count
  // below. Zero covers both an empty text and a failure.
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) {
    return {};
  }
  std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(hwnd, buffer.data(), length + 1);
  buffer.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
  return buffer;
}

// Setting a text redraws the control; the timer refreshes the controls every 50 ms.
void setTextIfChanged(HWND hwnd, std::wstring_view text) {
  // A null window is ignored, so callers can pass the result of control() without checking it.
  if (hwnd != nullptr && windowText(hwnd) != text) {
    SetWindowTextW(hwnd, std::wstring(text).c_str());
  }
}

void setItems(HWND list, int controlId, int selection) {
  for (const std::wstring& item : listItems(controlId)) {
    // The combo box keeps its own copy of each string, so the temporary list may go. rowStyle sets
    // no sorting style, so an item's index equals its place in listItems.
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}

void setChecked(HWND box, bool checked) { SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0); }

// Gives CB_ERR, which is -1, when the list has no selection.
int selection(HWND list) { return static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0)); }

int sliderPosition(HWND slider) { return static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0)); }

}  // namespace

// Creates the window with zero size and only records where it belongs; layout() places it later.
// The fonts must exist by now, as the current one is sent straight away.
HWND App::addControl(int id, const std::wstring& className, const std::wstring& caption, DWORD style, int x,
                     int y, int width, int height, HWND parent) {
  HWND owner = parent != nullptr ? parent : window;
  HWND hwnd = CreateWindowExW(className == L"EDIT" ? WS_EX_CLIENTEDGE : 0, className.c_str(), caption.c_str(),
                              style | WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 0, owner,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  SetWindowTheme(hwnd, L"Explorer", nullptr);
  if (style == BS_OWNERDRAW) {
    SetWindowSubclass(hwnd, &App::buttonProc, 1, 0);
  }
  // Section -1 means the control sits outside the panel. Panel children take currentSection, which
  // onCreate sets before each row.
  controls.push_back({hwnd, id, x, y, width, height, owner == panel && panel != nullptr ? currentSection : -1});
  return hwnd;
}

// Labels carry id 0, so createFonts gives them the small font and updateControls passes over them.
// The height of 18 is a default that onCreate replaces for panel rows.
HWND App::addLabel(const std::wstring& caption, int x, int y, int width, HWND parent) {
  HWND owner = parent != nullptr ? parent : window;
  HWND hwnd = CreateWindowExW(0, L"STATIC", caption.c_str(), WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, owner, nullptr,
                              instance, nullptr);
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(smallFont), TRUE);
  controls.push_back({hwnd, 0, x, y, width, 18, owner == panel && panel != nullptr ? currentSection : -1});
  return hwnd;
}

// The order matters: fonts before controls, the panel before its rows, all controls before the
// appearance is applied, and layout before the first refresh of states.
void App::onCreate() {
  dpi = static_cast<int>(GetDpiForWindow(window));
  if (dpi <= 0) {
    // 96 is the DPI of 100 % scaling, used when the window's own cannot be read.
    dpi = 96;
  }
  createFonts();
  // These brushes are provisional, so that painting has something to use while the controls are
  // built; applyAppearance replaces both.
  backgroundBrush = CreateSolidBrush(background);
  surfaceBrush = CreateSolidBrush(RGB(255, 255, 255));
  const BOOL lightTitle = FALSE;
  DwmSetWindowAttribute(window, DWMWA_USE_IMMERSIVE_DARK_MODE, &lightTitle, sizeof(lightTitle));
  // The system backdrop attribute exists from build 22621 of Windows 11 on.
  if (windowsBuild() >= 22621) {
    const int backdrop = DWMSBT_MAINWINDOW;
    DwmSetWindowAttribute(window, DWMWA_SYSTEMBACKDROP_TYPE, &backdrop, sizeof(backdrop));
  }

  preview = CreateWindowExW(0, L"VistrelPreview", L"Video preview", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window,
                            nullptr, instance, this);
  // WS_EX_CONTROLPARENT lets Tab move into the panel's children instead of treating the panel as a
  // single stop.
  panel = CreateWindowExW(WS_EX_CONTROLPARENT, L"VistrelPanel", L"Recording settings",
                          WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL, 0, 0, 0, 0, window, nullptr, instance,
                          this);

  for (const ControlRow& row : windowControlRows()) {
    const std::wstring caption = row.id == ControlId::Address ? fromUtf8(settings.host) : row.text;
    HWND hwnd = addControl(row.id, rowClass(row.kind), caption, rowStyle(row.kind), 0, 0, row.width, row.height);
    if (row.id == ControlId::Connection) {
      setItems(hwnd, row.id, initialSelection(row.id, settings));
    } else if (row.id == ControlId::Address) {
      // The cue text shows only while the field is empty, so a saved host hides it.
      SendMessageW(hwnd, EM_SETCUEBANNER, 0, reinterpret_cast<LPARAM>(L"Headset address"));
    }
  }

  // The camera rows only where this Windows can host a virtual camera.
  PanelPlan plan = planPanel(VirtualCamera::isSupported(), L"Vistrel " + fromUtf8(build::kVersion));
  // The App keeps its own copy because command() changes the expanded flags later.
  sections = plan.sections;
  for (const ControlRow& row : plan.rows) {
    currentSection = row.section;
    if (row.kind == RowKind::Label || row.kind == RowKind::Hint || row.kind == RowKind::CrfLabel) {
      HWND label = addLabel(row.text, row.x, row.y, row.width, panel);
      // addLabel has just appended this label, so back() is its entry. Nothing may add a control
      // in between.
      controls.back().height = row.height;
      if (row.kind == RowKind::CrfLabel) {
        // The handle is kept because labels share id 0 and control() could not find this one.
        crfLabel = label;
      }
      continue;
    }
    std::wstring caption = row.text;
    if (row.id == ControlId::User) {
      caption = fromUtf8(settings.user);
    } else if (row.id == ControlId::VideoPort) {
      caption = std::to_wstring(settings.port);
    }
    HWND hwnd = addControl(row.id, rowClass(row.kind), caption, rowStyle(row.kind), row.x, row.y, row.width,
                           row.height, panel);
    switch (row.id) {
      case ControlId::RecordingOnly: setChecked(hwnd, settings.recordingOnly); break;
      case ControlId::RecordOnHeadset: setChecked(hwnd, settings.headset || settings.recordingOnly); break;
      case ControlId::RecordAudio: setChecked(hwnd, settings.audio); break;
      case ControlId::GameAudio: setChecked(hwnd, settings.game); break;
      case ControlId::Microphone: setChecked(hwnd, settings.microphone); break;
      case ControlId::Crf:
        // The range goes first, since the slider clamps its position to the range in force. A
        // stored value of 40 would show as 35, and the next readSettings would take up that 35.
        SendMessageW(hwnd, TBM_SETRANGE, TRUE, MAKELPARAM(18, 35));
        SendMessageW(hwnd, TBM_SETPOS, TRUE, settings.crf);
        // Works here because addControl has already listed the slider, so control() finds it.
        updateCrfLabel();
        break;
      case ControlId::Mix:
        SendMessageW(hwnd, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
        SendMessageW(hwnd, TBM_SETPOS, TRUE, settings.mix);
        break;
      // Limits what the user can type or paste to 2048 characters.
      case ControlId::RtmpTarget: SendMessageW(hwnd, EM_LIMITTEXT, 2048, 0); break;
      default:
        // Drop lists without a case of their own get their items and saved choice here; other
        // kinds need nothing more.
        if (row.kind == RowKind::DropList) {
          setItems(hwnd, row.id, initialSelection(row.id, settings));
        }
        break;
    }
  }
  // Back to -1, so that a control added later is not counted into the last section.
  currentSection = -1;
  panelContentHeight = plan.contentHeight;

  applyAppearance();
  SetTimer(window, kRefreshTimer, 50, nullptr);
  layout();
  updateControls();
}

// Returns the first entry with this id, or null if there is none, as for the camera box where
// virtual cameras are unsupported. Ask only for nonzero ids, because all labels share 0.
HWND App::control(int id) const {
  for (const Control& c : controls) {
    if (c.id == id) {
      return c.hwnd;
    }
  }
  return nullptr;
}

bool App::isChecked(int id) const {
  HWND hwnd = control(id);
  // A missing box counts as unchecked, just as controlText treats a missing field as empty.
  return hwnd != nullptr && SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::string App::controlText(int id) const {
  HWND hwnd = control(id);
  return hwnd == nullptr ? std::string() : toUtf8(windowText(hwnd));
}

// Takes one snapshot of the panel and lets readPanelValues turn it into settings. connect() calls
// this before it creates the session, so the session starts with what is on screen.
void App::readSettings() {
  PanelValues values;
  values.appearance = selection(control(ControlId::Appearance));
  values.host = controlText(ControlId::Address);
  values.user = controlText(ControlId::User);
  // Numbers typed into fields are passed on as text; turning them into values is left to
  // readPanelValues.
  values.port = controlText(ControlId::VideoPort);
  values.connection = selection(control(ControlId::Connection));
  values.recordingOnly = isChecked(ControlId::RecordingOnly);
  values.headset = isChecked(ControlId::RecordOnHeadset);
  values.resolution = selection(control(ControlId::Resolution));
  values.frameRate = selection(control(ControlId::FrameRate));
  values.preset = selection(control(ControlId::Preset));
  values.crf = sliderPosition(control(ControlId::Crf));
  values.mix = sliderPosition(control(ControlId::Mix));
  values.audio = isChecked(ControlId::RecordAudio);
  values.game = isChecked(ControlId::GameAudio);
  values.microphone = isChecked(ControlId::Microphone);
  values.audioQuality = selection(control(ControlId::AudioQuality));
  values.rtmpTarget = controlText(ControlId::RtmpTarget);
  values.rtmpKbps = controlText(ControlId::RtmpBitrate);
  readPanelValues(values, settings);
  // Comes after the conversion, so an exception there leaves the settings file untouched.
  saveSettings(settings);
  // Compared with what is on screen, not with the value before this read: a failed read-back
  // may already have stored the new appearance without applying it.
  if (settings.appearance != appliedAppearance) {
    applyAppearance();
  }
}

// Collects the flags once, so that every control is judged by the same state. It changes no flags
// itself and can be called after any change to them.
void App::updateControls() {
  ControlState state;
  state.connected = connected;
  state.streaming = streaming;
  state.recording = recording;
  state.busy = busy;
  state.closing = closing;
  state.disconnecting = disconnecting;
  state.installing = installing;
  state.updating = updating;
  state.cameraBusy = cameraBusy;
  const std::shared_ptr<Media> media = currentMedia();
  state.live = media != nullptr && media->hasFrame();
  state.sampleRunning = demoMedia != nullptr;
  state.updaterAvailable = updaterAvailable;
  state.captureSaved = !lastSaved.empty();
  // The box and the stored setting are passed separately, because they can differ until the next
  // readSettings.
  state.recordingOnlyChecked = isChecked(ControlId::RecordingOnly);
  state.recordingOnly = settings.recordingOnly;
  state.audio = settings.audio;
  state.game = settings.game;
  state.microphone = settings.microphone;
  state.usb = settings.usb;

  updateShell(state.live);
  for (const Control& c : controls) {
    if (c.id == 0) {
      continue;
    }
    const ControlLook look = controlLook(state, c.id, GetParent(c.hwnd) == panel);
    // Without a text the caption stays as it is, which spares controls that have a fixed one or
    // hold user input.
    if (look.text) {
      setTextIfChanged(c.hwnd, *look.text);
    }
    EnableWindow(c.hwnd, look.enabled ? TRUE : FALSE);
  }
  // This only marks the areas for a later WM_PAINT. FALSE skips erasing the background first,
  // which would flicker at the refresh rate.
  InvalidateRect(window, nullptr, FALSE);
  InvalidateRect(preview, nullptr, FALSE);
}

void App::updateCrfLabel() {
  const int crf = sliderPosition(control(ControlId::Crf));
  setTextIfChanged(crfLabel, crfLabelText(crf));
  // A slider does not draw its window text, so the text can serve as the name that assistive tools
  // read out.
  setTextIfChanged(control(ControlId::Crf), crfAccessibleName(crf));
}

void App::keepFocusVisible() {
  HWND focus = GetFocus();
  // Only a direct child of a visible panel can be scrolled into view; focus anywhere else leaves
  // the scroll position alone.
  if (focus == nullptr || panel == nullptr || GetParent(focus) != panel || !IsWindowVisible(panel)) {
    return;
  }
  for (const Control& c : controls) {
    if (c.hwnd != focus) {
      continue;
    }
    RECT client{};
    GetClientRect(panel, &client);
    // The position and height are the unscaled values from the list, so the DPI goes along with
    // the panel's real height in pixels.
    const int scroll = scrollToShow(sections, c.y, c.height, dpi, client.bottom - client.top, panelScroll);
    // layout() runs again only if the scroll position really changes, so a control already in view
    // costs nothing more.
    if (scroll != panelScroll) {
      panelScroll = scroll;
      layout();
    }
    return;
  }
}

}  // namespace vl
