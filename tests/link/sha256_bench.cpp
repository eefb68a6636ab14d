// sha256File throughput under Wine, with its two parts measured alone (reading the file in
// 64 KiB blocks, hashing memory with BCrypt) to show which one limits it.
//   sha256_bench FILE [RUNS]     prints MB/s (10^6 bytes per second), best of RUNS
#include <windows.h>

#include <bcrypt.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "native/link/file_digest.h"

namespace {

// Takes the fastest of the runs, since other load on the machine can only add time. runs must be
// at least 1, or the starting 1e30 comes back.
double bestSeconds(int runs, const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sha256_bench FILE [RUNS]\n");
    return 2;
  }
  const std::filesystem::path file(argv[1]);
  // _wtoi gives 0 for text that is not a number; max then makes it one run.
  const int runs = argc > 2 ? std::max(1, _wtoi(argv[2])) : 3;
  const double bytes = static_cast<double>(std::filesystem::file_size(file));

  std::string digest;
  // Measured first, so with a single run it may wait for the disk while the read test finds the
  // file cached; the best of several runs evens this out.
  const double hashFile = bestSeconds(runs, [&] { digest = vl::sha256File(file); });

  const double readOnly = bestSeconds(runs, [&] {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> block(65536);
    // The final short read sets the stream's fail bit, which ends the loop.
    while (in) {
      in.read(block.data(), static_cast<std::streamsize>(block.size()));
    }
  });

  std::vector<UCHAR> block(65536, 0x5a);
  const double hashMemory = bestSeconds(runs, [&] {
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0);
    // Hashes whole blocks until the file size is covered, which is less than one block too many
    // and hardly counts for a large file.
    for (double done = 0; done < bytes; done += static_cast<double>(block.size())) {
      BCryptHashData(hash, block.data(), static_cast<ULONG>(block.size()), 0);
    }
    UCHAR out[32];
    BCryptFinishHash(hash, out, sizeof out, 0);
    // The hash goes before the provider it was created from.
    BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(alg, 0);
  });

  std::printf("digest %s\n", digest.c_str());
  std::printf("sha256File          %8.1f MB/s\n", bytes / hashFile / 1e6);
  std::printf("read only (64 KiB)  %8.1f MB/s\n", bytes / readOnly / 1e6);
  std::printf("BCrypt on memory    %8.1f MB/s\n", bytes / hashMemory / 1e6);
  return 0;
}
