/*
 * Slides over the bytes and masks the one after each start code, so 0x65 gives 5 and matches.
 */
#include "native/media/key_frame.h"

namespace vl {

bool hasIdrSlice(const std::uint8_t* data, std::size_t size) {
  if (size < 5) {
    return false;
  }
  for (std::size_t p = 2; p + 3 <= size; ++p) {
    if (data[p - 2] == 0 && data[p - 1] == 0 && data[p] == 1 && (data[p + 1] & 0x1F) == 5) {
      return true;
    }
  }
  return false;
}

}  // namespace vl
