#include <gtest/gtest.h>

#include <vector>

#include "native/media/key_frame.h"

namespace {

TEST(KeyFrame, FindsAnIdrSliceBehindAStartCode) {
  struct Case {
    std::vector<std::uint8_t> unit;
    bool idr;
  } cases[] = {
      {{0, 0, 1, 0x65, 0x88}, true},                       // three-byte start code
      {{0, 0, 0, 1, 0x65, 0x88}, true},                    // four-byte start code
      {{0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x25, 1}, true},  // nal_ref 1
      {{0, 0, 0, 1, 0x41, 0x9A, 0, 0}, false},              // a P slice
      {{0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1E, 0, 0, 1, 0x68}, false},  // SPS, PPS only
      {{0, 0, 1, 0x65}, false},                             // fewer than 5 bytes
      {{0x11, 0, 0, 1, 0x65}, false},                       // NAL header is the last byte
      {{0x11, 0, 0, 1, 0x65, 0}, true},
      {{0, 1, 0x65, 0x88, 0x80}, false},                    // no complete start code
      {{0, 0, 2, 0x65, 0x88}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vl::hasIdrSlice(c.unit.data(), c.unit.size()), c.idr)
        << ::testing::PrintToString(c.unit);
  }
}

}  // namespace
