#include "native/link/file_digest.h"

#include <fstream>
#include <stdexcept>

namespace vl {

std::string pathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string readFile(const std::filesystem::path& path) {
  // std::ifstream opens with sharing for read and write, so a file another process has open
  // can still be read.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("Cannot read " + pathText(path));
  }
  // istream::read turns a failing read into a stream state instead of an exception, so the
  // content simply ends there.
  std::string content;
  char block[16384];
  while (in) {
    in.read(block, sizeof block);
    content.append(block, static_cast<size_t>(in.gcount()));
  }
  return content;
}

}  // namespace vl
