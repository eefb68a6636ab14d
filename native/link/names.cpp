/*
 * Turns time-zone biases and wall-clock fields into the time part of a capture name, using its
 * arguments alone.
 */
#include "native/link/names.h"

#include <cstdio>
#include <cstdlib>

namespace vl {

int32_t utcOffsetMinutes(int32_t bias, int32_t standardBias, int32_t daylightBias, bool daylight) {
  // 64-bit so that no record, however odd, overflows.
  const int64_t current = int64_t{bias} + (daylight ? daylightBias : standardBias);
  // Flips west-positive to east-positive: a bias of -60 with a daylight bias of -60 gives 120.
  return static_cast<int32_t>(-current);
}

std::string captureTimeText(int year, int month, int day, int hour, int minute, int second,
                            int32_t offsetMinutes) {
  // The sign is taken off before dividing, so -210 prints as "-0330"; otherwise the hours and the
  // minutes would each carry a minus.
  const char sign = offsetMinutes >= 0 ? '+' : '-';
  const int64_t magnitude = std::llabs(int64_t{offsetMinutes});
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d_%02d-%02d-%02d%c%02d%02d", year, month, day, hour,
                minute, second, sign, static_cast<int>(magnitude / 60), static_cast<int>(magnitude % 60));
  return text;
}

}  // namespace vl
