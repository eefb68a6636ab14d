#include "native/app/window_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "native/app/control_id.h"

namespace vl {

int mulDiv(int value, int numerator, int denominator) {
  if (denominator == 0) {
    return -1;
  }
  const int64_t product = static_cast<int64_t>(value) * numerator;
  const int64_t magnitude = (std::llabs(product) + std::llabs(denominator) / 2) / std::llabs(denominator);
  if (magnitude > INT32_MAX) {
    return -1;
  }
  const bool negative = (product < 0) != (denominator < 0);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

WindowPlaces placeWindow(const View& view) {
  const auto s = [&](int units) { return scaled(units, view.dpi); };
  WindowPlaces places;
  const int panelWidth = view.settingsVisible && !view.fullScreen ? s(340) : 0;
  places.panelShown = panelWidth != 0;
  places.panel = {view.width - panelWidth, s(78), panelWidth, view.height - s(78)};
  if (view.fullScreen) {
    places.preview = {0, 0, view.width, std::max(1, view.height - s(60))};
  } else {
    places.preview = {s(24), s(86), view.width - panelWidth - s(48), std::max(1, view.height - s(246))};
  }
  return places;
}

std::optional<Box> placeWindowControl(int controlId, const View& view) {
  const int wu = mulDiv(view.width, 96, view.dpi);
  const int hu = mulDiv(view.height, 96, view.dpi);
  Box units;
  if (view.fullScreen) {
    const int y = hu - 48;
    switch (controlId) {
      case ControlId::Record: units = {24, y, 156, 36}; break;
      case ControlId::Screenshot: units = {192, y, 140, 36}; break;
      case ControlId::Stream: units = {344, y, 116, 36}; break;
      default: return std::nullopt;
    }
  } else {
    switch (controlId) {
      case ControlId::Stream: units = {440, hu - 56, 116, 36}; break;
      case ControlId::Record: units = {24, hu - 146, 156, 36}; break;
      case ControlId::Screenshot: units = {192, hu - 146, 140, 36}; break;
      case ControlId::FullScreen: units = {344, hu - 146, 112, 36}; break;
      case ControlId::ShowSettings: units = {wu - 124, 24, 100, 32}; break;
      case ControlId::Connection: units = {24, hu - 54, 155, 180}; break;
      case ControlId::Address: units = {190, hu - 54, 240, 30}; break;
      default: return std::nullopt;
    }
  }
  const auto s = [&](int value) { return scaled(value, view.dpi); };
  return Box{s(units.x), s(units.y), s(units.width), s(units.height)};
}

PanelScroll panelScroll(const View& view, const std::vector<Section>& sections, int contentHeight, int scroll) {
  PanelScroll result;
  result.content = scaled(visibleContentHeight(sections, contentHeight), view.dpi);
  result.page = std::max(1, view.height - scaled(78, view.dpi));
  const int limit = result.content - result.page >= 0 ? result.content - result.page + 1 : 0;
  result.position = std::clamp(scroll, 0, limit);
  return result;
}

Box placePanelControl(const std::vector<Section>& sections, Box units, int dpi, int scroll) {
  const int y = units.y - collapsedAbove(sections, units.y);
  return {scaled(units.x, dpi), scaled(y, dpi) - scroll, scaled(units.width, dpi), scaled(units.height, dpi)};
}

int scrollToShow(const std::vector<Section>& sections, int y, int height, int dpi, int panelHeight, int scroll) {
  const int top = scaled(y - collapsedAbove(sections, y), dpi);
  const int pixels = scaled(height, dpi);
  const int margin = scaled(12, dpi);
  if (top < scroll) {
    return std::max(0, top - margin);
  }
  if (top + pixels > scroll + panelHeight) {
    return top + pixels - panelHeight + margin;
  }
  return scroll;
}

Size minimumTrackingSize(int dpi) { return {scaled(1000, dpi), scaled(680, dpi)}; }

bool startsMaximised(int workWidth, int workHeight) { return workWidth < 1120 || workHeight < 800; }

WindowStart windowStart(Box created, int dpi, Box work) {
  WindowStart start{created, startsMaximised(work.width, work.height)};
  const Size smallest = minimumTrackingSize(dpi);
  if (created.width >= smallest.width && created.height >= smallest.height) return start;
  if (smallest.width > work.width || smallest.height > work.height) {
    start.maximised = true;
    return start;
  }
  Box& place = start.place;
  place.width = std::max(created.width, smallest.width);
  place.height = std::max(created.height, smallest.height);
  place.x = std::max(work.x, std::min(created.x, work.x + work.width - place.width));
  place.y = std::max(work.y, std::min(created.y, work.y + work.height - place.height));
  return start;
}

}  // namespace vl
