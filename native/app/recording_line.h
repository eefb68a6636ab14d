// The status line shown in place of the status while a recording runs.
#pragma once

#include <chrono>
#include <string>

namespace vl {

// "● Recording  M:SS  ·  Headset" (or "This PC"); elapsed is truncated to whole seconds and the
// minutes are not limited.
std::wstring recordingLine(std::chrono::steady_clock::duration elapsed, bool onHeadset);

}  // namespace vl
