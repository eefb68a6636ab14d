#include "native/app/decimal_text.h"

#include <algorithm>

namespace vl {

std::wstring decimalText(std::int64_t value) {
  // The magnitude in unsigned arithmetic, so negating the smallest number cannot overflow.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::wstring text;
  do {
    text.push_back(static_cast<wchar_t>(L'0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) text.push_back(L'-');
  std::reverse(text.begin(), text.end());
  return text;
}

}  // namespace vl
