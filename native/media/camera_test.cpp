#include "native/media/camera_test.h"

#include <windows.h>
// windows.h first.
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <wrl/client.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cwchar>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "native/link/text.h"
#include "native/media/camera_mailbox_format.h"
#include "native/media/media.h"
#include "native/media/png_writer.h"
#include "native/media/ts_demuxer.h"
#include "native/media/ts_stream_feed.h"
#include "native/media/virtual_camera.h"

namespace vl {

namespace {

using Microsoft::WRL::ComPtr;

constexpr int kReads = 20;
constexpr int kFirstAcceptedRead = 6;  // earlier pictures may still be the camera's start-up

void cameraTestOnVideo(Media& media, const std::vector<std::uint8_t>& unit, std::int64_t pts) {
  media.decode(unit, pts);
}

void cameraTestFeeder(const std::atomic<bool>& stop, VirtualCamera& camera,
                      const FrameSnapshot& frame) {
  while (!stop) {
    camera.publish(frame);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
}

// The device list of MFEnumDeviceSources: every activation released and the array freed, only
// when the call wrote one (Wine leaves it unwritten when it finds no device).
struct DeviceList {
  IMFActivate** devices = nullptr;
  UINT32 count = 0;
  DeviceList() = default;
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;
  ~DeviceList() {
    if (devices == nullptr) {
      return;
    }
    for (UINT32 i = 0; i < count; ++i) {
      if (devices[i] != nullptr) {
        devices[i]->Release();
      }
    }
    CoTaskMemFree(devices);
  }
};

// The feeder thread, stopped and joined on every way out.
class Feeder {
 public:
  Feeder(VirtualCamera& camera, const FrameSnapshot& frame)
      : thread_(cameraTestFeeder, std::cref(stop_), std::ref(camera), std::cref(frame)) {}
  Feeder(const Feeder&) = delete;
  Feeder& operator=(const Feeder&) = delete;
  ~Feeder() { join(); }
  void join() {
    stop_ = true;
    if (thread_.joinable()) {
      thread_.join();
    }
  }

 private:
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

FrameSnapshot decodeFixture(const std::filesystem::path& input) {
  Media media(20);
  TsDemuxer demuxer;
  demuxer.onVideo = [&media](const std::vector<std::uint8_t>& unit, std::int64_t pts) {
    cameraTestOnVideo(media, unit, pts);
  };
  std::ifstream in(input, std::ios::binary);
  feedTsStream(in, demuxer);
  demuxer.finish();
  media.finishInput();
  FrameSnapshot frame = media.snapshot();
  if (frame.bgra.empty()) {
    throw std::runtime_error("No decoded camera test frame");
  }
  return frame;
}

// The last device whose friendly name contains the camera's name, activated.
ComPtr<IMFMediaSource> activateCamera() {
  ComPtr<IMFAttributes> attributes;
  checkHr(MFCreateAttributes(&attributes, 2), "Capture attributes");
  checkHr(attributes->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE,
                              MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID),
          "Capture type");
  DeviceList list;
  checkHr(MFEnumDeviceSources(attributes.Get(), &list.devices, &list.count), "Enumerate camera");
  ComPtr<IMFMediaSource> source;
  for (UINT32 i = 0; list.devices != nullptr && i < list.count; ++i) {
    wchar_t name[512] = {};
    list.devices[i]->GetString(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, name, 512, nullptr);
    if (std::wcsstr(name, kCameraFriendlyName) != nullptr) {
      source.Reset();
      checkHr(list.devices[i]->ActivateObject(IID_PPV_ARGS(&source)), "Activate capture source");
    }
  }
  if (!source) {
    throw std::runtime_error("Virtual camera not enumerated");
  }
  return source;
}

ComPtr<IMFSourceReader> rgb32Reader(IMFMediaSource* source) {
  ComPtr<IMFSourceReader> reader;
  checkHr(MFCreateSourceReaderFromMediaSource(source, nullptr, &reader), "Create camera reader");
  ComPtr<IMFMediaType> type;
  checkHr(MFCreateMediaType(&type), "Capture media type");
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB32);
  MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, mailbox::kWidth, mailbox::kHeight);
  checkHr(reader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, nullptr, type.Get()),
          "Set RGB32 capture type");
  return reader;
}

bool anyNonZero(const std::vector<std::uint8_t>& bytes) {
  for (std::uint8_t b : bytes) {
    if (b != 0) {
      return true;
    }
  }
  return false;
}

// Up to 20 reads; from the seventh on, a picture with any non-zero byte ends them.
void readCamera(IMFSourceReader* reader, FrameSnapshot& captured) {
  for (int read = 0; read < kReads; ++read) {
    DWORD stream = 0;
    DWORD flags = 0;
    LONGLONG time = 0;
    ComPtr<IMFSample> sample;
    checkHr(reader->ReadSample(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, &stream, &flags, &time,
                               &sample),
            "Read virtual frame");
    if (sample) {
      ComPtr<IMFMediaBuffer> buffer;
      checkHr(sample->ConvertToContiguousBuffer(&buffer), "Capture frame buffer");
      BYTE* data = nullptr;
      DWORD length = 0;
      checkHr(buffer->Lock(&data, nullptr, &length), "Lock captured frame");
      captured.bgra.assign(data, data + length);
      buffer->Unlock();
    }
    if (read >= kFirstAcceptedRead && anyNonZero(captured.bgra)) {
      return;
    }
  }
}

}  // namespace

int cameraTest(const std::filesystem::path& input, const std::filesystem::path& output) {
  std::ofstream report(output, std::ios::binary | std::ios::trunc);
  try {
    const FrameSnapshot frame = decodeFixture(input);
    VirtualCamera camera;
    camera.start();
    report << "Virtual camera started\n" << std::flush;
    ComPtr<IMFMediaSource> source = activateCamera();
    report << "Capture source activated\n" << std::flush;
    ComPtr<IMFSourceReader> reader = rgb32Reader(source.Get());

    FrameSnapshot captured;
    captured.width = mailbox::kWidth;
    captured.height = mailbox::kHeight;
    {
      Feeder feeder(camera, frame);
      readCamera(reader.Get(), captured);
      feeder.join();
    }
    if (captured.bgra.size() != mailbox::kPixelsSize) {
      throw std::runtime_error("Unexpected captured frame size");
    }
    std::filesystem::path picture = output;
    picture += ".png";
    savePng(captured, picture);

    std::uint64_t total = 0;
    for (std::size_t i = 0; i < captured.bgra.size(); i += 4) {
      total += captured.bgra[i] + captured.bgra[i + 1] + captured.bgra[i + 2];
    }
    report << "Captured 1280x720 mean RGB="
           << static_cast<double>(total) / (mailbox::kWidth * mailbox::kHeight * 3.0) << "\n";
    if (total == 0) {
      throw std::runtime_error("Camera delivered black instead of the decoded fixture");
    }
    reader.Reset();
    source->Shutdown();
    source.Reset();
    camera.close();
    report << "PASS\n";
    return 0;
  } catch (const std::exception& error) {
    report << "FAIL: " << error.what() << "\n";
    return 1;
  }
}

}  // namespace vl
