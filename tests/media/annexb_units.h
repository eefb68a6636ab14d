// Test helper: H.264 access units cut from an Annex B file that carries access unit
// delimiters (x264's aud=1), and small file helpers.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace vltest {

inline std::vector<std::uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("missing test fixture " + path);
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Splits before every 00 00 00 01 09 (a delimiter NAL unit behind a four-byte start code).
inline std::vector<std::vector<std::uint8_t>> accessUnits(const std::vector<std::uint8_t>& s) {
  std::vector<std::vector<std::uint8_t>> units;
  std::size_t start = 0;
  for (std::size_t i = 1; i + 5 <= s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 0 && s[i + 3] == 1 && (s[i + 4] & 0x1F) == 9) {
      units.emplace_back(s.begin() + start, s.begin() + i);
      start = i;
    }
  }
  if (start < s.size()) {
    units.emplace_back(s.begin() + start, s.end());
  }
  return units;
}

}  // namespace vltest
