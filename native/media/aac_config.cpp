#include "native/media/aac_config.h"

namespace vl {

std::array<std::uint8_t, 14> aacUserData(int sampleRateIndex, int channels) {
  std::array<std::uint8_t, 14> data{};
  data[2] = 0x29;
  // Object type 2 (AAC LC) in five bits, four bits of index, four bits of channels, three zeros.
  data[12] = static_cast<std::uint8_t>(0x10 | (sampleRateIndex >> 1));
  data[13] = static_cast<std::uint8_t>(((sampleRateIndex << 7) | (channels << 3)) & 0xFF);
  return data;
}

}  // namespace vl
