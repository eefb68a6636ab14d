/*
 * Turns a recording's elapsed time and place into one line of text.
 */
#include "native/app/recording_line.h"

#include "native/app/decimal_text.h"

namespace vl {

std::wstring recordingLine(std::chrono::steady_clock::duration elapsed, bool onHeadset) {
  const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  const std::int64_t minutes = seconds / 60;
  const std::int64_t rest = seconds % 60;
  std::wstring line = L"\u25CF Recording  " + decimalText(minutes) + L":";
  // Without the padding 65 seconds would read 1:5 instead of 1:05, as decimalText gets only the
  // bare remainder.
  if (rest < 10) line += L"0";
  line += decimalText(rest) + L"  \u00B7  " + (onHeadset ? L"Headset" : L"This PC");
  return line;
}

}  // namespace vl
