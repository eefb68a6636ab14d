/*
 * Converts the whole text in memory, then writes it in one call.
 */
#include "native/app/text_file.h"

#include <fstream>

namespace vl {

std::string windowsLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') {
      out += '\r';
    }
    out += c;
  }
  return out;
}

bool writeTextFile(const std::filesystem::path& path, const std::string& text) {
  // Binary, or the stream would add a second carriage return.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) {
    return false;
  }
  const std::string bytes = windowsLineEnds(text);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes, so a late write error still reaches fail().
  file.close();
  return !file.fail();
}

}  // namespace vl
