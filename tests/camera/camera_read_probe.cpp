// Reads the camera source in a process of its own and checks each picture is one colour.
//   camera_read_probe LIBRARY MAILBOX COUNT REPORT
// The report: "samples=N torn=T colours=C" (C: distinct non-zero colours seen); exit code 0
// after COUNT samples, 1 when reading failed.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "camera/camera_reader.h"

namespace {

bool oneColour(const std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 4; i < bytes.size(); i += 4) {
    if (std::memcmp(bytes.data(), bytes.data() + i, 4) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) {
    return 2;
  }
  const int count = _wtoi(argv[3]);
  int samples = 0, torn = 0;
  std::set<std::uint32_t> colours;
  int status = 0;
  try {
    vl::test::startMediaFoundation();
    auto source = vl::test::cameraSource(argv[1], argv[2]);
    auto reader = vl::test::cameraReader(source.Get());
    for (; samples < count; ++samples) {
      const vl::test::Picture picture = vl::test::readPicture(reader.Get());
      if (FAILED(picture.hr) || picture.bytes.size() != 1280u * 720u * 4u) {
        status = 1;
        break;
      }
      if (!oneColour(picture.bytes)) {
        ++torn;
      }
      std::uint32_t first = 0;
      std::memcpy(&first, picture.bytes.data(), 4);
      if (first != 0) {
        colours.insert(first);
      }
    }
    reader.Reset();
    source->Shutdown();
  } catch (...) {
    status = 1;
  }
  FILE* out = _wfopen(argv[4], L"w");
  if (out != nullptr) {
    std::fprintf(out, "samples=%d torn=%d colours=%zu\n", samples, torn, colours.size());
    std::fclose(out);
  }
  return status;
}
