// Whether an H.264 access unit (Annex B byte stream) can start decoding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vl {

// True when the unit holds a NAL unit of type 5 (an IDR slice) behind a 00 00 01 start code.
// A four-byte start code matches by its last three bytes; a NAL header that would be the very
// last byte of the unit does not count.
bool hasIdrSlice(const std::uint8_t* data, std::size_t size);

}  // namespace vl
