// The camera media source under Wine, loaded from the built Vistrel.Camera.dll and read through
// a source reader, fed by a mailbox the test writes as the application does.
#include <gtest/gtest.h>
#include <windows.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <thread>

#include "camera/camera_reader.h"
#include "camera/test_mailbox.h"
#include "common/unique_handle.h"
#include "common/windows_gaps.h"
#include "launcher/exe_folder.h"
#include "launcher/program_run.h"
#include "native/media/camera_mailbox_format.h"

using Microsoft::WRL::ComPtr;
namespace fs = std::filesystem;

namespace vl::test {
namespace {

std::wstring cameraLibrary() { return programDir() + L"Vistrel.Camera.dll"; }

bool allZero(const std::vector<std::uint8_t>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class CameraSourceTest : public testing::Test {
 protected:
  void SetUp() override { startMediaFoundation(); }

  TestMailbox mailbox{exeFolder()};
};

TEST_F(CameraSourceTest, OffersOneLiveRgb32StreamWithTheServicesFrameServerAsksFor) {
  ComPtr<IMFMediaSource> source = cameraSource(cameraLibrary(), mailbox.path());
  ComPtr<IMFMediaSourceEx> extended;
  ComPtr<IMFGetService> services;
  ComPtr<IKsControl> controls;
  ASSERT_EQ(source.As(&extended), S_OK);
  ASSERT_EQ(source.As(&services), S_OK);
  ASSERT_EQ(source.As(&controls), S_OK);
  DWORD characteristics = 0;
  ASSERT_EQ(source->GetCharacteristics(&characteristics), S_OK);
  EXPECT_TRUE(characteristics & MFMEDIASOURCE_IS_LIVE);

  ComPtr<IMFPresentationDescriptor> presentation;
  ASSERT_EQ(source->CreatePresentationDescriptor(&presentation), S_OK);
  DWORD streams = 0;
  presentation->GetStreamDescriptorCount(&streams);
  ASSERT_EQ(streams, 1u);
  BOOL selected = FALSE;
  ComPtr<IMFStreamDescriptor> stream;
  ASSERT_EQ(presentation->GetStreamDescriptorByIndex(0, &selected, &stream), S_OK);
  EXPECT_TRUE(selected);
  ComPtr<IMFMediaTypeHandler> handler;
  ASSERT_EQ(stream->GetMediaTypeHandler(&handler), S_OK);
  ComPtr<IMFMediaType> type;
  ASSERT_EQ(handler->GetCurrentMediaType(&type), S_OK);
  GUID subtype{};
  type->GetGUID(MF_MT_SUBTYPE, &subtype);
  EXPECT_EQ(subtype, MFVideoFormat_RGB32);
  UINT32 width = 0, height = 0, rate = 0, scale = 0;
  MFGetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, &width, &height);
  MFGetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, &rate, &scale);
  EXPECT_EQ(width, 1280u);
  EXPECT_EQ(height, 720u);
  EXPECT_EQ(rate, 30u);
  EXPECT_EQ(scale, 1u);
  EXPECT_EQ(MFGetAttributeUINT32(type.Get(), MF_MT_DEFAULT_STRIDE, 0), 5120u);
  EXPECT_EQ(MFGetAttributeUINT32(type.Get(), MF_MT_SAMPLE_SIZE, 0), 3686400u);

  ComPtr<IMFAttributes> attributes;
  ASSERT_EQ(extended->GetStreamAttributes(0, &attributes), S_OK);
  GUID category{};
  attributes->GetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, &category);
  EXPECT_EQ(category, VL_PINNAME_VIDEO_CAPTURE);
  EXPECT_EQ(MFGetAttributeUINT32(attributes.Get(), MF_DEVICESTREAM_ATTRIBUTE_FRAMESOURCE_TYPES, 0),
            MFFrameSourceTypes_Color);
  EXPECT_EQ(extended->GetStreamAttributes(1, &attributes), MF_E_INVALIDSTREAMNUMBER);

  KSPROPERTY property{};
  ULONG returned = 7;
  EXPECT_EQ(controls->KsProperty(&property, sizeof property, nullptr, 0, &returned),
            HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND));
  EXPECT_EQ(returned, 0u);
  source->Shutdown();
}

struct TypeCase {
  const char* name;
  GUID subtype;
  UINT32 width;
  UINT32 height;
  bool accepted;
};

void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.name; }

class CameraSourceTypes : public CameraSourceTest, public testing::WithParamInterface<TypeCase> {};

TEST_P(CameraSourceTypes, OnlyItsOwnTypeIsSetWithoutAConverter) {
  ComPtr<IMFMediaSource> source = cameraSource(cameraLibrary(), mailbox.path());
  ComPtr<IMFMediaType> type;
  ASSERT_EQ(MFCreateMediaType(&type), S_OK);
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  type->SetGUID(MF_MT_SUBTYPE, GetParam().subtype);
  MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, GetParam().width, GetParam().height);
  HRESULT set = E_FAIL;
  ComPtr<IMFSourceReader> reader = cameraReader(source.Get(), &set, type.Get());
  EXPECT_EQ(SUCCEEDED(set), GetParam().accepted) << std::hex << set;
  reader.Reset();
  source->Shutdown();
}

INSTANTIATE_TEST_SUITE_P(Types, CameraSourceTypes,
                         testing::Values(TypeCase{"Rgb32", MFVideoFormat_RGB32, 1280, 720, true},
                                         TypeCase{"Nv12", MFVideoFormat_NV12, 1280, 720, false},
                                         TypeCase{"Rgb32Small", MFVideoFormat_RGB32, 640, 480, false},
                                         TypeCase{"Rgb32Large", MFVideoFormat_RGB32, 1920, 1080, false},
                                         TypeCase{"Rgb24", MFVideoFormat_RGB24, 1280, 720, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CameraSourceTest, SamplesCarryThePublishedPictureByteForByte) {
  const auto picture = patternPicture(1);
  ASSERT_TRUE(mailbox.publish(picture, 1000));
  ComPtr<IMFMediaSource> source = cameraSource(cameraLibrary(), mailbox.path());
  ComPtr<IMFSourceReader> reader = cameraReader(source.Get());
  for (int read = 0; read < 3; ++read) {
    const Picture got = readPicture(reader.Get());
    ASSERT_EQ(got.hr, S_OK);
    ASSERT_EQ(got.bytes.size(), mailbox::kPixelsSize);
    EXPECT_TRUE(got.bytes == picture) << "read " << read;
  }
  // A new picture replaces it.
  const auto next = patternPicture(2);
  ASSERT_TRUE(mailbox.publish(next, 1001));
  EXPECT_TRUE(readPicture(reader.Get()).bytes == next);
}

TEST_F(CameraSourceTest, DeliversZeroBytesUntilAPictureIsPublished) {
  // Pixels without a tick are no picture yet.
  {
    TestMailbox::Hold hold(mailbox);
    mailbox.write(patternPicture(3), 0);
  }
  ComPtr<IMFMediaSource> source = cameraSource(cameraLibrary(), mailbox.path());
  ComPtr<IMFSourceReader> reader = cameraReader(source.Get());
  for (int read = 0; read < 2; ++read) {
    const Picture got = readPicture(reader.Get());
    ASSERT_EQ(got.bytes.size(), mailbox::kPixelsSize);
    EXPECT_TRUE(allZero(got.bytes));
  }
  const auto picture = patternPicture(4);
  ASSERT_TRUE(mailbox.publish(picture, 42));
  EXPECT_TRUE(readPicture(reader.Get()).bytes == picture);
  // A clear (tick 0) takes the camera back to zeros.
  ASSERT_TRUE(mailbox.publish(solidPicture(0, 0, 0), 0));
  EXPECT_TRUE(allZero(readPicture(reader.Get()).bytes));
}

// A change the source must not show yet: written while the writer still holds the range, or
// written without a new tick.
struct HeldCase {
  const char* name;
  bool holdRange;
  std::uint64_t tickOfChange;
};

void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.name; }

class CameraSourceRepeats : public CameraSourceTest, public testing::WithParamInterface<HeldCase> {};

TEST_P(CameraSourceRepeats, TheLastPictureUntilTheWriterIsDone) {
  const auto first = patternPicture(5);
  const auto second = patternPicture(6);
  ASSERT_TRUE(mailbox.publish(first, 500));
  ComPtr<IMFMediaSource> source = cameraSource(cameraLibrary(), mailbox.path());
  ComPtr<IMFSourceReader> reader = cameraReader(source.Get());
  ASSERT_TRUE(readPicture(reader.Get()).bytes == first);
  std::optional<TestMailbox::Hold> hold;
  hold.emplace(mailbox);
  mailbox.write(second, GetParam().tickOfChange);
  if (!GetParam().holdRange) {
    hold.reset();
  }
  for (int read = 0; read < 3; ++read) {
    EXPECT_TRUE(readPicture(reader.Get()).bytes == first) << "read " << read;
  }
  hold.reset();
  ASSERT_TRUE(mailbox.publish(second, 502));
  EXPECT_TRUE(readPicture(reader.Get()).bytes == second);
}

INSTANTIATE_TEST_SUITE_P(Changes, CameraSourceRepeats,
                         testing::Values(HeldCase{"RangeHeldByTheWriter", true, 501},
                                         HeldCase{"TickUnchanged", false, 500}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CameraSourceTest, PicturesComeAtMostThirtyASecond) {
  ASSERT_TRUE(mailbox.publish(patternPicture(7), 700));
  ComPtr<IMFMediaSource> source = cameraSource(cameraLibrary(), mailbox.path());
  ComPtr<IMFSourceReader> reader = cameraReader(source.Get());
  LONGLONG previous = readPicture(reader.Get()).time;
  const auto begin = std::chrono::steady_clock::now();
  for (int read = 0; read < 9; ++read) {
    const Picture got = readPicture(reader.Get());
    ASSERT_EQ(got.hr, S_OK);
    EXPECT_GE(got.time - previous, 333333 - 1) << "read " << read;
    previous = got.time;
  }
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(9 * 33));
}

TEST_F(CameraSourceTest, ShutdownLetsGoOfTheMailboxAtOnceAndMayBeRepeated) {
  ComPtr<IMFMediaSource> source = cameraSource(cameraLibrary(), mailbox.path());
  ComPtr<IMFSourceReader> reader = cameraReader(source.Get());
  ASSERT_EQ(readPicture(reader.Get()).hr, S_OK);
  mailbox.close();
  EXPECT_TRUE(exists(mailbox.path())) << "the running source holds the file";
  // Releasing the reader shuts the source down; the test still holds the source object.
  reader.Reset();
  EXPECT_FALSE(exists(mailbox.path()));
  EXPECT_EQ(source->Shutdown(), S_OK);
  ComPtr<IMFPresentationDescriptor> presentation;
  EXPECT_EQ(source->CreatePresentationDescriptor(&presentation), MF_E_SHUTDOWN);
  DWORD characteristics = 0;
  EXPECT_EQ(source->GetCharacteristics(&characteristics), MF_E_SHUTDOWN);
}

TEST_F(CameraSourceTest, ReadingFailsWhenTheMailboxCannotBeOpened) {
  for (const std::wstring& path : {exeFolder() + L"camera-missing.frames", std::wstring()}) {
    ComPtr<IMFMediaSource> source = cameraSource(cameraLibrary(), path);
    ComPtr<IMFSourceReader> reader = cameraReader(source.Get());
    EXPECT_TRUE(FAILED(readPicture(reader.Get()).hr)) << narrow(path);
    reader.Reset();
    source->Shutdown();
  }
}

// The server end of a named pipe, listening once: it notes whether a client came, and what
// that client's token would let it do.
class PipeServer {
 public:
  explicit PipeServer(const std::wstring& path)
      : pipe_(CreateNamedPipeW(path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1, 4096,
                               4096, 0, nullptr)),
        connected_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!pipe_ || !connected_) {
      throw std::runtime_error("test pipe: " + std::to_string(GetLastError()));
    }
    listen_.hEvent = connected_.get();
    if (ConnectNamedPipe(pipe_.get(), &listen_) || GetLastError() != ERROR_IO_PENDING) {
      throw std::runtime_error("test pipe: not listening " + std::to_string(GetLastError()));
    }
  }
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;
  ~PipeServer() {
    CancelIoEx(pipe_.get(), &listen_);
    DWORD ignored = 0;
    GetOverlappedResult(pipe_.get(), &listen_, &ignored, TRUE);
  }

  bool connected() const { return WaitForSingleObject(connected_.get(), 0) == WAIT_OBJECT_0; }

  // The level of the client's token as this server impersonates it; SecurityAnonymous when
  // it cannot.
  SECURITY_IMPERSONATION_LEVEL impersonation() {
    SECURITY_IMPERSONATION_LEVEL level = SecurityAnonymous;
    if (ImpersonateNamedPipeClient(pipe_.get())) {
      UniqueHandle token;
      DWORD length = 0;
      if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.put()) ||
          !GetTokenInformation(token.get(), TokenImpersonationLevel, &level, sizeof level, &length)) {
        level = SecurityAnonymous;
      }
      RevertToSelf();
    }
    return level;
  }

 private:
  UniqueHandle pipe_;
  UniqueHandle connected_;
  OVERLAPPED listen_{};
};

bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// How the path reaches the file the test writes.
enum class Reach {
  Directly,
  HardLink,  // the path is a second name of notes.bin
  Link,      // the path is one of the links the build made on the Linux side (see CMakeLists)
};

// A path any program may hand the source in place of the application's mailbox.
struct RefusedCase {
  const char* name;
  bool pipe;
  const wchar_t* leaf;  // in the test's folder or the pipe namespace; null: a new mailbox name
  std::size_t size;     // of the file (0: none), every byte 0x5A: a non-zero tick and picture
  HRESULT refusal;      // what reading gives
  Reach reach = Reach::Directly;
  const wchar_t* written = nullptr;  // the file the link leads to, in the test's folder
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class CameraSourceRefuses : public CameraSourceTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(CameraSourceRefuses, AnythingButAMailboxFileGivesAFailureAndNoPicture) {
  const RefusedCase& c = GetParam();
  const std::wstring leaf = c.leaf != nullptr ? c.leaf : mailboxName();
  const std::wstring path = (c.pipe ? std::wstring(L"\\\\.\\pipe\\") : exeFolder()) + leaf;
  std::optional<PipeServer> server;
  const std::wstring written = c.written != nullptr ? exeFolder() + c.written : path;
  if (c.pipe) {
    server.emplace(path);
  } else if (c.size > 0) {
    std::ofstream(fs::path(written), std::ios::binary) << std::string(c.size, '\x5A');
  }
  if (c.reach == Reach::HardLink) {
    ASSERT_TRUE(CreateHardLinkW(path.c_str(), written.c_str(), nullptr)) << GetLastError();
  }
  ComPtr<IMFMediaSource> source = cameraSource(cameraLibrary(), path);
  ComPtr<IMFSourceReader> reader = cameraReader(source.Get());
  const Picture got = readPicture(reader.Get());
  EXPECT_EQ(got.hr, c.refusal) << std::hex << got.hr;
  EXPECT_TRUE(got.bytes.empty()) << got.bytes.size() << " bytes delivered";
  reader.Reset();
  source->Shutdown();
  // A path refused for its name is never opened: a pipe's server never meets the caller.
  if (server && c.refusal == HRESULT_FROM_WIN32(ERROR_INVALID_NAME)) {
    EXPECT_FALSE(server->connected());
  }
  // Wine gives every pipe server its own token at impersonation level, whatever the client
  // asked for, so only Windows can show the client's limit.
  if (server && server->connected() && !underWine()) {
    EXPECT_LE(server->impersonation(), SecurityIdentification);
  }
  if (!c.pipe && c.reach != Reach::Link) {
    DeleteFileW(path.c_str());
  }
  if (c.written != nullptr) {
    DeleteFileW(written.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CameraSourceRefuses,
    testing::Values(
        RefusedCase{"BiggerFileUnderAMailboxName", false, nullptr, 5u << 20, HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
        RefusedCase{"SmallerFileUnderAMailboxName", false, nullptr, mailbox::kFileSize - 1,
                    HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
        RefusedCase{"MailboxSizeUnderAnotherName", false, L"notes.bin", mailbox::kFileSize,
                    HRESULT_FROM_WIN32(ERROR_INVALID_NAME)},
        RefusedCase{"MailboxSizeUnderALowerCaseGuid", false, L"camera-64d784cc-49d0-4f95-81eb-34952d1c2a01.frames",
                    mailbox::kFileSize, HRESULT_FROM_WIN32(ERROR_INVALID_NAME)},
        RefusedCase{"NoFileUnderAMailboxName", false, nullptr, 0, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        RefusedCase{"PipeUnderAnotherName", true, L"vistrel-camera-test", 0, HRESULT_FROM_WIN32(ERROR_INVALID_NAME)},
        RefusedCase{"PipeUnderAMailboxName", true, nullptr, 0, HRESULT_FROM_WIN32(ERROR_INVALID_NAME)},
        // A mailbox name for another file of the mailbox's size: its second name, or a link.
        RefusedCase{"HardLinkToAnotherFile", false, nullptr, mailbox::kFileSize, E_ACCESSDENIED, Reach::HardLink,
                    L"notes.bin"},
        RefusedCase{"LinkToAnotherFile", false, L"links\\camera-1F6C35D2-8B4E-4E0A-9C71-3A5D2E8F4B60.frames",
                    mailbox::kFileSize, E_ACCESSDENIED, Reach::Link, L"links\\notes.bin"}),
    [](const auto& info) { return std::string(info.param.name); });

// A data folder moved elsewhere and reached through a link keeps the mailbox's own name: read.
TEST_F(CameraSourceTest, AMailboxInAFolderReachedThroughALinkIsRead) {
  TestMailbox moved(exeFolder() + L"links\\moved-data\\");
  const std::wstring leaf = moved.path().substr(moved.path().find_last_of(L'\\') + 1);
  const auto picture = patternPicture(8);
  ASSERT_TRUE(moved.publish(picture, 800));
  ComPtr<IMFMediaSource> source = cameraSource(cameraLibrary(), exeFolder() + L"links\\data\\" + leaf);
  ComPtr<IMFSourceReader> reader = cameraReader(source.Get());
  const Picture got = readPicture(reader.Get());
  EXPECT_EQ(got.hr, S_OK) << std::hex << got.hr;
  EXPECT_TRUE(got.bytes == picture);
  reader.Reset();
  source->Shutdown();
}

// Another process reads while this one publishes pictures of one colour each, as fast as the
// lock lets it: every delivered picture is one colour.
TEST_F(CameraSourceTest, AReaderInAnotherProcessNeverSeesAHalfWrittenPicture) {
  const std::wstring report = exeFolder() + L"camera-read-probe.txt";
  DeleteFileW(report.c_str());
  std::vector<std::vector<std::uint8_t>> palette;
  for (int colour = 1; colour <= 16; ++colour) {
    palette.push_back(solidPicture(static_cast<std::uint8_t>(colour * 15), static_cast<std::uint8_t>(255 - colour), 7));
  }
  std::atomic<bool> stop{false};
  int published = 0;
  std::thread writer([&] {
    for (std::uint64_t tick = 1; !stop; ++tick) {
      // Between pictures the reader gets its chance at the lock.
      if (mailbox.publish(palette[tick % palette.size()], tick)) {
        ++published;
        Sleep(1);
      }
    }
  });
  ProgramStart start;
  start.timeoutMs = 60000;
  const ProgramRun run =
      runProgram(exeFolder() + L"camera_read_probe.exe", {cameraLibrary(), mailbox.path(), L"120", report}, start);
  stop = true;
  writer.join();
  ASSERT_FALSE(run.timedOut);
  const std::string text = fileText(report);
  EXPECT_EQ(run.exitCode, 0u) << text;
  int samples = -1, torn = -1, colours = -1;
  ASSERT_EQ(sscanf(text.c_str(), "samples=%d torn=%d colours=%d", &samples, &torn, &colours), 3) << text;
  EXPECT_EQ(samples, 120);
  EXPECT_EQ(torn, 0);
  EXPECT_GE(colours, 3) << "published " << published;
  std::cout << "published " << published << ", read " << text;
}

// A figure, not a limit: how long a published picture takes to come out of the reader.
TEST_F(CameraSourceTest, MeasuresTheTimeFromPublishToSample) {
  ComPtr<IMFMediaSource> source = cameraSource(cameraLibrary(), mailbox.path());
  ComPtr<IMFSourceReader> reader = cameraReader(source.Get());
  std::vector<double> milliseconds;
  for (int round = 1; round <= 15; ++round) {
    const auto picture = solidPicture(static_cast<std::uint8_t>(round), 9, 9);
    const auto published = std::chrono::steady_clock::now();
    ASSERT_TRUE(mailbox.publish(picture, 1000 + round));
    int reads = 0;
    while (readPicture(reader.Get()).bytes != picture) {
      ASSERT_LT(++reads, 30) << "the new picture never came";
    }
    milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - published).count());
    Sleep(static_cast<DWORD>(round * 7 % 40));  // publish at varying moments of the frame period
  }
  std::sort(milliseconds.begin(), milliseconds.end());
  std::cout << "publish to sample: median " << milliseconds[milliseconds.size() / 2] << " ms, max "
            << milliseconds.back() << " ms over " << milliseconds.size() << " pictures\n";
  RecordProperty("publish_to_sample_median_ms", std::to_string(milliseconds[milliseconds.size() / 2]));
}

}  // namespace
}  // namespace vl::test
