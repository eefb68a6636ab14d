/*
 * Reads a clock that never runs backwards, so the difference between two ticks measures elapsed
 * milliseconds, whatever the wall clock does.
 */
#include "native/session/tick.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <chrono>
#endif

namespace vl {

std::uint64_t tickMs() {
#ifdef _WIN32
  return GetTickCount64();
#else
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
#endif
}

}  // namespace vl
