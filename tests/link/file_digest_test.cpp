/*
 * Checks vl::readFile and vl::sha256File against files written on the spot and, on Windows,
 * against digests prepared by sha256sum. Tests that write files do so in a ScratchDir of their
 * own, so they need no order among themselves. The prepared files come from the folder named in
 * VL_DIGEST_DIR, each beside a .sha256 file that holds the expected digest.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "native/link/file_digest.h"
#include "tests/link/error_message.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;
using vl::test::errorMessage;

// A scratch folder of this test, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    std::random_device rd;
    // The random number keeps test processes running at the same time out of each other's folder.
    path_ = fs::temp_directory_path() / ("vistrel-digest-" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~ScratchDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

TEST(ReadFile, ReturnsEveryByte) {
  ScratchDir dir;
  std::string bytes;
  // The constant seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(3);
  for (int i = 0; i < 100000; ++i) {
    bytes.push_back(static_cast<char>(rng()));
  }
  bytes[10] = '\0';
  // CR LF would come back as a lone LF from a text-mode read.
  bytes[11] = '\r';
  bytes[12] = '\n';
  bytes[13] = '\x1a';  // Ctrl-Z ends text-mode reads on Windows
  writeBytes(dir.path() / "data.bin", bytes);
  EXPECT_EQ(vl::readFile(dir.path() / "data.bin"), bytes);
  writeBytes(dir.path() / "empty.bin", "");
  EXPECT_EQ(vl::readFile(dir.path() / "empty.bin"), "");
}

TEST(ReadFile, MissingFileNamesThePathInUtf8) {
  ScratchDir dir;
  const fs::path missing = dir.path() / fs::path(u8"f\u00fcr-\u20ac.txt");
  EXPECT_EQ(errorMessage([&] { vl::readFile(missing); }), "Cannot read " + vl::pathText(missing));
  EXPECT_NE(vl::pathText(missing).find("f\xc3\xbcr-\xe2\x82\xac.txt"), std::string::npos);
}

TEST(ReadFile, ReadsANonAsciiName) {
  ScratchDir dir;
  const fs::path name = dir.path() / fs::path(u8"\u00e9t\u00e9-\U0001F600.txt");
  writeBytes(name, "key");
  EXPECT_EQ(vl::readFile(name), "key");
}

#ifdef _WIN32

// Files made by digest_files.sh, with the digest sha256sum gave for each.
fs::path digestDir() {
  const char* dir = std::getenv("VL_DIGEST_DIR");
  return dir != nullptr ? fs::path(dir) : fs::path();
}

void expectSameAsSha256sum(const std::string& name) {
  const fs::path file = digestDir() / name;
  std::string reference = vl::readFile(file.string() + ".sha256");
  // A fatal failure here leaves this helper alone; the caller's loop goes on with the next file.
  ASSERT_GE(reference.size(), 64u) << name;
  // sha256sum writes 64 hex digits and then the file name, which is cut off here.
  reference.resize(64);
  EXPECT_EQ(vl::sha256File(file), reference) << name;
}

TEST(Sha256File, MatchesSha256sum) {
  // With an empty folder path the names below would be looked up in the current directory.
  ASSERT_FALSE(digestDir().empty()) << "VL_DIGEST_DIR is not set";
  for (const char* name : {"empty.bin", "short.bin", "one-block.bin", "one-block-and-a-byte.bin",
                           "three-blocks.bin"}) {
    expectSameAsSha256sum(name);
  }
  // The known start of SHA-256 over no bytes, a check that doesn't depend on the .sha256 files.
  EXPECT_EQ(vl::sha256File(digestDir() / "empty.bin").substr(0, 8), "e3b0c442");
}

TEST(Sha256File, MissingFile) {
  ScratchDir dir;
  EXPECT_EQ(errorMessage([&] { vl::sha256File(dir.path() / "notes.txt"); }), "Cannot open downloaded recording");
}

TEST(Sha256File, ReadsAFileAnotherHandleIsWriting) {
  ScratchDir dir;
  const fs::path file = dir.path() / "growing.mp4";
  // OPEN_EXISTING doesn't create the file, so it must be there first.
  writeBytes(file, "");
  HANDLE writer = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(writer, "abc", 3, &written, nullptr);
  const std::string digest = vl::sha256File(file);
  const std::string content = vl::readFile(file);
  // Closed after both reads, since they must work beside an open writer, and before ScratchDir
  // deletes the folder: this handle doesn't share deletion.
  CloseHandle(writer);
  // SHA-256("abc") is the standard's own first example.
  EXPECT_EQ(digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(content, "abc");
}

#endif

}  // namespace
