// The AAC decoder configuration a recording's audio track carries.
#pragma once

#include <array>
#include <cstdint>

namespace vl {

// MF_MT_USER_DATA of a raw AAC-LC type: the tail of HEAACWAVEINFO (payload type 0, profile
// level 0x29, the rest zero) followed by the two-byte AudioSpecificConfig built from the ADTS
// sampling-frequency index and channel configuration.
std::array<std::uint8_t, 14> aacUserData(int sampleRateIndex, int channels);

}  // namespace vl
