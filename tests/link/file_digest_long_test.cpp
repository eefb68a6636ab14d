#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "native/link/file_digest.h"

namespace {

// A file of several hundred MiB made by digest_files.sh, against sha256sum's digest of it.
TEST(Sha256File, LargeFileMatchesSha256sum) {
  const char* dir = std::getenv("VL_DIGEST_DIR");
  ASSERT_NE(dir, nullptr) << "VL_DIGEST_DIR is not set";
  const std::filesystem::path file = std::filesystem::path(dir) / "large.bin";
  ASSERT_GE(std::filesystem::file_size(file), 256u * 1024 * 1024);
  const std::string reference = vl::readFile(file.string() + ".sha256").substr(0, 64);
  EXPECT_EQ(vl::sha256File(file), reference);
}

}  // namespace
