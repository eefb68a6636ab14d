// Decimal text of a number for window texts (no grouping, no leading zeros).
#pragma once

#include <cstdint>
#include <string>

namespace vl {

// Digits with "-" in front of a negative number; the smallest 64-bit number works too.
std::wstring decimalText(std::int64_t value);

}  // namespace vl
