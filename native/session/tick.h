// Millisecond tick of the machine's monotonic clock (GetTickCount64 on Windows).
#pragma once

#include <cstdint>

namespace vl {

std::uint64_t tickMs();

}  // namespace vl
