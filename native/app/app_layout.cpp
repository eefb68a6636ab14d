// Where the preview, the settings panel and every control go for the window's size, dpi and
// view; the panel's scroll range.
#include "native/app/app.h"

#include "native/app/control_id.h"
#include "native/app/window_layout.h"

namespace vl {

// Settles the scroll position first, since the controls and the scroll bar both take it from
// panelScroll, and ends with the repaint.
void App::layout() {
  RECT client{};
  GetClientRect(window, &client);
  const View view{client.right - client.left, client.bottom - client.top, dpi, fullScreen, settingsVisible};
  const WindowPlaces places = placeWindow(view);
  // The vl:: prefix is needed because the member panelScroll hides the function of that name. The
  // returned position replaces the stored one before anything is moved.
  const PanelScroll scroll = vl::panelScroll(view, sections, panelContentHeight, panelScroll);
  panelScroll = scroll.position;

  ShowWindow(panel, places.panelShown ? SW_SHOW : SW_HIDE);
  MoveWindow(panel, places.panel.x, places.panel.y, places.panel.width, places.panel.height, TRUE);
  MoveWindow(preview, places.preview.x, places.preview.y, places.preview.width, places.preview.height, TRUE);

  for (const Control& c : controls) {
    if (GetParent(c.hwnd) == panel) {
      // A negative section means the control belongs to none and stays shown. Other values index
      // sections directly, so they must lie within it.
      const bool shown = c.section < 0 || sections[static_cast<size_t>(c.section)].expanded;
      ShowWindow(c.hwnd, shown ? SW_SHOW : SW_HIDE);
      const Box box = placePanelControl(sections, {c.x, c.y, c.width, c.height}, dpi, panelScroll);
      MoveWindow(c.hwnd, box.x, box.y, box.width, box.height, TRUE);
      switch (c.id) {
        case ControlId::Resolution:
        case ControlId::FrameRate:
        case ControlId::Preset:
        case ControlId::AudioQuality:
        case ControlId::Appearance:
          // The height of a drop-down list includes its open list.
          SetWindowPos(c.hwnd, nullptr, 0, 0, box.width, scaled(220, dpi), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
          break;
        default:
          break;
      }
    } else if (c.id != 0) {
      // Controls outside the panel are placed by id, and those with id 0 are left alone. An empty
      // result hides the control and keeps its old position.
      const std::optional<Box> box = placeWindowControl(c.id, view);
      ShowWindow(c.hwnd, box ? SW_SHOW : SW_HIDE);
      if (box) {
        MoveWindow(c.hwnd, box->x, box->y, box->width, box->height, TRUE);
      }
    }
  }

  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  info.nMax = scroll.content;
  info.nPage = static_cast<UINT>(scroll.page);
  info.nPos = panelScroll;
  SetScrollInfo(panel, SB_VERT, &info, TRUE);

  // Both calls only mark areas for a later paint. The window is included because paint() places
  // the status line by the client size, so a resize moves it.
  RedrawWindow(panel, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  InvalidateRect(window, nullptr, TRUE);
}

}  // namespace vl
