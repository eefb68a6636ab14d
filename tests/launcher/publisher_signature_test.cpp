#include "common/publisher_signature.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "exe_folder.h"

namespace {

// Made at build time by make_signed_samples.sh: test certificates issued by a test root, the
// publisher's name taken from the build. Wine's WinVerifyTrust accepts a chain to a root that
// no store trusts (Windows answers CERT_E_UNTRUSTEDROOT), so an untrusted root is not tested.
std::wstring sample(const wchar_t* name) { return vl::test::exeFolder() + L"signed\\" + name; }

struct Case {
  const wchar_t* file;
  bool passes;
};

class PublisherSignature : public testing::TestWithParam<Case> {};

TEST_P(PublisherSignature, AcceptsOnlyTheBuildsPublisher) {
  EXPECT_EQ(vl::verifyPublisherSignature(sample(GetParam().file)), GetParam().passes);
}

INSTANTIATE_TEST_SUITE_P(Files, PublisherSignature,
                         testing::Values(Case{L"signed.exe", true}, Case{L"signed-library.dll", true},
                                         Case{L"unsigned.exe", false},
                                         Case{L"tampered.exe", false}, Case{L"no-such-file.exe", false},
                                         Case{L"other-publisher.exe", false},
                                         Case{L"other-case.exe", false},
                                         Case{L"trailing-blank.exe", false},
                                         Case{L"publisher-root-only.exe", false}));

// An open verification state keeps the file open; once it is released the file can be opened
// without any sharing and deleted.
TEST(PublisherSignatureState, IsReleasedAfterEveryAnswer) {
  for (const wchar_t* name : {L"signed.exe", L"tampered.exe", L"other-publisher.exe", L"unsigned.exe"}) {
    const std::wstring copy = sample(L"state-") + name;
    ASSERT_TRUE(CopyFileW(sample(name).c_str(), copy.c_str(), FALSE)) << GetLastError();
    vl::verifyPublisherSignature(copy);
    HANDLE file = CreateFileW(copy.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << "still open after checking " << std::string(name, name + wcslen(name));
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
    }
    EXPECT_TRUE(DeleteFileW(copy.c_str()));
  }
}

TEST(PublisherSignatureState, RepeatedChecksGiveTheSameAnswer) {
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(vl::verifyPublisherSignature(sample(L"signed.exe")));
    ASSERT_FALSE(vl::verifyPublisherSignature(sample(L"other-publisher.exe")));
  }
}

}  // namespace
