// The camera mailbox file: the whole contract between the application, which publishes
// pictures into it, and the camera media source, which reads them from another process.
// All integers little-endian.
//   offset 0   8 bytes  frameTick: GetTickCount64() of the latest publish; 0 = no picture
//   offset 8   8 bytes  reserved, always zero
//   offset 16  pixels:  720 rows of 1280 BGRA pixels, top row first, stride 5120, no gaps
// Every write by the application happens while it holds the byte range [0, kFileSize)
// exclusively (LockFileEx); a reader holds the same range while it copies a picture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vl::mailbox {

inline constexpr int kWidth = 1280;
inline constexpr int kHeight = 720;
inline constexpr std::size_t kStride = kWidth * 4;                     // 5120
inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kPixelsOffset = kHeaderSize;
inline constexpr std::size_t kPixelsSize = kStride * kHeight;          // 3686400
inline constexpr std::size_t kFileSize = kHeaderSize + kPixelsSize;    // 3686416, also the lock length
inline constexpr std::size_t kFrameTickOffset = 0;

}  // namespace vl::mailbox
