/*
 * Computes the SHA-256 of a file through the Windows CNG library, one block at a time, so that
 * memory use does not grow with the file. The provider is opened first and the hash object created
 * from it; the file's blocks are then fed in order and the finished digest is turned into hex
 * text. Both handles sit in one local owner, whose destructor releases them on a normal return and
 * on each throw.
 */
#include <windows.h>

#include <bcrypt.h>

#include <array>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "native/link/file_digest.h"

namespace vl {
namespace {

constexpr size_t kBlockSize = 65536;

// Destroys the hash object (when there is one) before closing the provider it belongs to.
void closeSha256(BCRYPT_ALG_HANDLE algorithm, BCRYPT_HASH_HANDLE hash) {
  if (hash != nullptr) {
    BCryptDestroyHash(hash);
  }
  if (algorithm != nullptr) {
    BCryptCloseAlgorithmProvider(algorithm, 0);
  }
}

struct Sha256 {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  Sha256() = default;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256() { closeSha256(algorithm, hash); }
};

bool succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

std::string sha256File(const std::filesystem::path& path) {
  Sha256 sha;
  if (!succeeded(BCryptOpenAlgorithmProvider(&sha.algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    // Cleared so that the destructor does not close whatever the failed call may have left here.
    sha.algorithm = nullptr;
    throw std::runtime_error("Cannot open SHA-256");
  }
  if (!succeeded(BCryptCreateHash(sha.algorithm, &sha.hash, nullptr, 0, nullptr, 0, 0))) {
    sha.hash = nullptr;
    throw std::runtime_error("Cannot create SHA-256");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("Cannot open downloaded recording");
  }
  std::vector<char> block(kBlockSize);
  // The last read usually comes up short and sets the fail state, but gcount still reports its
  // bytes, so they are hashed before the loop ends. A file of 70000 bytes gives 65536 and then
  // 4464; an empty one feeds nothing and yields the digest of empty input.
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<ULONG>(in.gcount());
    if (got > 0 &&
        !succeeded(BCryptHashData(sha.hash, reinterpret_cast<PUCHAR>(block.data()), got, 0))) {
      throw std::runtime_error("Cannot hash recording");
    }
  }
  // A failed read leaves the stream short of its end (libstdc++ sets badbit, not eofbit).
  if (!in.eof() || in.bad()) {
    throw std::runtime_error("Cannot read recording");
  }
  std::array<UCHAR, 32> digest{};
  if (!succeeded(BCryptFinishHash(sha.hash, digest.data(), static_cast<ULONG>(digest.size()), 0))) {
    throw std::runtime_error("Cannot finish SHA-256");
  }
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(64);
  for (UCHAR byte : digest) {
    // High four bits first: 0xA3 becomes "a3".
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0x0F]);
  }
  return text;
}

}  // namespace vl
