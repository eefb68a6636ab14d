#include "native/media/media.h"

#include <codecapi.h>
#include <mfapi.h>
#include <mferror.h>
#include <strmif.h>
#include <wmcodecdsp.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "common/com_adopt.h"
#include "native/link/text.h"
#include "native/media/key_frame.h"
#include "native/media/nv12_convert.h"
#include "native/media/recording_clock.h"
#include "native/media/visible_area.h"

using Microsoft::WRL::ComPtr;

namespace vl {

namespace {

// At this limit width * height * 2 in drain() is 134,217,728, well inside 32 bits.
constexpr std::uint32_t kMaxDimension = 8192;
// Bounds the loop in drain(), so a decoder that never asks for more input cannot hold the mutex
// forever; passes spent on format changes count too.
constexpr int kMaxDrainPasses = 64;

// CODECAPI_AVLowLatencyMode, spelled out: mingw-w64's codecapi.h only declares the GUID name.
constexpr GUID kLowLatencyMode = {
    0x9c27891a, 0xed7a, 0x40e1, {0x88, 0xe8, 0xb2, 0x27, 0x27, 0xa0, 0x24, 0xee}};

// Unlocks the buffer on scope exit, also when an exception leaves the conversion early. It holds a
// plain pointer, so the buffer must outlive it; locked_ keeps an early unlock() from being
// repeated by the destructor.
class BufferLock {
 public:
  explicit BufferLock(IMFMediaBuffer* buffer) : buffer_(buffer) {}
  BufferLock(const BufferLock&) = delete;
  BufferLock& operator=(const BufferLock&) = delete;
  ~BufferLock() { unlock(); }
  void lock(BYTE** data, DWORD* current, const char* step) {
    checkHr(buffer_->Lock(data, nullptr, current), step);
    locked_ = true;
  }
  void unlock() {
    if (locked_) {
      buffer_->Unlock();
      locked_ = false;
    }
  }

 private:
  IMFMediaBuffer* buffer_;
  bool locked_ = false;
};

}  // namespace

ComPtr<IMFSample> makeSample(const std::uint8_t* data, std::size_t size, std::int64_t time,
                             std::int64_t duration) {
  // Buffer lengths are DWORDs, so the cast below would cut a larger size short.
  if (size > 0xFFFFFFFFu) {
    throw std::runtime_error("Allocate media buffer: sample too large");
  }
  const DWORD length = static_cast<DWORD>(size);
  ComPtr<IMFMediaBuffer> buffer;
  checkHr(MFCreateMemoryBuffer(length, &buffer), "Allocate media buffer");
  BYTE* target = nullptr;
  checkHr(buffer->Lock(&target, nullptr, nullptr), "Lock media buffer");
  if (length > 0) {
    std::copy(data, data + length, target);
  }
  buffer->Unlock();
  // A new memory buffer has a current length of 0; without this the sample would count as empty.
  buffer->SetCurrentLength(length);
  ComPtr<IMFSample> sample;
  checkHr(MFCreateSample(&sample), "Create media sample");
  sample->AddBuffer(buffer.Get());
  sample->SetSampleTime(time);
  sample->SetSampleDuration(duration);
  return sample;
}

Media::Media(std::int32_t fps) : fps(fps) {
  checkHr(CoCreateInstance(CLSID_CMSH264DecoderMFT, nullptr, CLSCTX_INPROC_SERVER,
                           IID_PPV_ARGS(&decoder)),
          "Open Windows H.264 decoder");
  configureDecoder();
}

Media::Media(std::int32_t fps, ComPtr<IMFTransform> transform)
    : decoder(std::move(transform)), fps(fps) {
  configureDecoder();
}

// A transform without attributes or ICodecAPI is accepted as it is, but one that has ICodecAPI and
// refuses the setting makes construction fail. Only the input type is set here; selectOutputType()
// runs later, when a picture format is needed.
void Media::configureDecoder() {
  ComPtr<IMFAttributes> attributes;
  if (SUCCEEDED(decoder->GetAttributes(&attributes)) && attributes) {
    attributes->SetUINT32(MF_LOW_LATENCY, 1);
  }
  ComPtr<ICodecAPI> codecApi;
  if (SUCCEEDED(decoder->QueryInterface(IID_ICodecAPI,
                                        reinterpret_cast<void**>(codecApi.GetAddressOf())))) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_UI4;
    value.ulVal = 1;
    checkHr(codecApi->SetValue(&kLowLatencyMode, &value), "Enable low-latency decoding");
  }
  ComPtr<IMFMediaType> inputType;
  checkHr(MFCreateMediaType(&inputType), "Create H.264 type");
  inputType->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  inputType->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_H264);
  checkHr(decoder->SetInputType(0, inputType.Get(), 0), "Configure H.264 decoder");
  decoder->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0);
  decoder->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0);
}

Media::~Media() {
  try {
    stopRecording();
  } catch (...) {
    // Nothing can be reported from here; the recording's temporary file stays for recovery.
  }
  decoder->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0);
  onFrame = nullptr;
  onRecordingFailed = nullptr;
  latest.reset();
  finalPath.clear();
  partialPath.clear();
  lastAudio.reset();
  writer.Reset();
  outputType.Reset();
  decoder.Reset();
}

void Media::decode(const std::vector<std::uint8_t>& accessUnit, std::int64_t pts) {
  std::lock_guard<std::mutex> lock(mutex);
  const bool idr = hasIdrSlice(accessUnit.data(), accessUnit.size());
  // Pictures before an IDR slice may refer to ones the decoder never saw, so such units are
  // dropped without reaching it.
  if (waitingForKeyframe) {
    if (!idr) {
      return;
    }
    waitingForKeyframe = false;
  }
  ComPtr<IMFSample> sample = makeSample(accessUnit.data(), accessUnit.size(), pts < 0 ? 0 : pts,
                                        videoSampleDuration(fps));
  if (idr) {
    sample->SetUINT32(MFSampleExtension_CleanPoint, 1);
  }
  HRESULT hr = decoder->ProcessInput(0, sample.Get(), 0);
  if (hr == MF_E_TRANSFORM_TYPE_NOT_SET) {
    // Wine's decoder wants an output type before its first input (Windows' accepts the input
    // without one); with NV12 chosen it takes the same sample.
    outputType.Reset();
    selectOutputType();
    hr = decoder->ProcessInput(0, sample.Get(), 0);
  }
  // The decoder is full until its output is collected. The refused unit was not consumed, so the
  // same sample goes in again after draining.
  if (hr == MF_E_NOTACCEPTING) {
    drain();
    hr = decoder->ProcessInput(0, sample.Get(), 0);
  }
  checkHr(hr, "Decode video input");
  drain();
}

void Media::drain() {
  for (int pass = 0; pass < kMaxDrainPasses; ++pass) {
    if (!outputType) {
      selectOutputType();
    }
    MFT_OUTPUT_STREAM_INFO info{};
    checkHr(decoder->GetOutputStreamInfo(0, &info), "Read decoder output info");
    ComPtr<IMFSample> provided;
    if ((info.dwFlags & MFT_OUTPUT_STREAM_PROVIDES_SAMPLES) == 0) {
      checkHr(MFCreateSample(&provided), "Create decoder output sample");
      ComPtr<IMFMediaBuffer> buffer;
      const DWORD size = std::max<DWORD>(info.cbSize, width * height * 2);
      checkHr(MFCreateMemoryBuffer(size, &buffer), "Allocate decoder output");
      provided->AddBuffer(buffer.Get());
    }
    MFT_OUTPUT_DATA_BUFFER output{};
    output.dwStreamID = 0;
    output.pSample = provided.Get();
    DWORD status = 0;
    const HRESULT hr = decoder->ProcessOutput(0, 1, &output, &status);
    if (output.pEvents) {
      output.pEvents->Release();
    }
    // A decoder's own sample comes with a reference that is ours to release.
    ComPtr<IMFSample> result = provided ? provided : adoptCom(output.pSample);
    if (hr == MF_E_TRANSFORM_STREAM_CHANGE) {
      outputType.Reset();
      selectOutputType();
      continue;
    }
    if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) {
      return;
    }
    checkHr(hr, "Decode video frame");
    if (result) {
      handleDecodedSample(result.Get());
    }
  }
}

// Takes the first NV12 type in the decoder's order of preference, then caches its geometry in the
// members that drain() and handleDecodedSample() read.
void Media::selectOutputType() {
  ComPtr<IMFMediaType> chosen;
  for (DWORD index = 0;; ++index) {
    ComPtr<IMFMediaType> type;
    const HRESULT hr = decoder->GetOutputAvailableType(0, index, &type);
    if (hr == MF_E_NO_MORE_TYPES) {
      throw std::runtime_error("Windows decoder has no NV12 output");
    }
    checkHr(hr, "Find decoded format");
    GUID subtype{};
    if (SUCCEEDED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) && subtype == MFVideoFormat_NV12) {
      chosen = type;
      break;
    }
  }
  checkHr(decoder->SetOutputType(0, chosen.Get(), 0), "Select NV12 output");
  outputType = chosen;

  UINT64 frameSize = 0;
  checkHr(chosen->GetUINT64(MF_MT_FRAME_SIZE, &frameSize), "Read video dimensions");
  // The width is in the upper 32 bits and the height in the lower: 0x0000078000000440 is 1920 x
  // 1088.
  codedWidth = static_cast<std::uint32_t>(frameSize >> 32);
  codedHeight = static_cast<std::uint32_t>(frameSize & 0xFFFFFFFFu);

  std::uint8_t blob[16] = {};
  UINT32 blobSize = 0;
  // The minimum display aperture wins, and the geometric one is asked for only if reading the
  // first fails. With neither, the area is chosen from the coded size alone.
  HRESULT hr = chosen->GetBlob(MF_MT_MINIMUM_DISPLAY_APERTURE, blob, sizeof blob, &blobSize);
  if (FAILED(hr)) {
    blobSize = 0;
    hr = chosen->GetBlob(MF_MT_GEOMETRIC_APERTURE, blob, sizeof blob, &blobSize);
  }
  std::optional<Aperture> aperture;
  if (SUCCEEDED(hr)) {
    aperture = parseVideoArea(blob, blobSize);
  }
  const VisibleArea area = chooseVisibleArea(codedWidth, codedHeight, aperture);
  width = area.width;
  height = area.height;
  cropX = area.cropX;
  cropY = area.cropY;
  if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) {
    // Not kept as the type in use: a later drain must not size frames by it.
    outputType.Reset();
    throw std::runtime_error("Unsupported video dimensions");
  }

  UINT32 defaultStride = 0;
  // The attribute is a UINT32 that holds a signed value, and the cast restores the sign:
  // 0xFFFFF880 becomes -1920, which nv12LayoutFits() later rejects.
  stride = SUCCEEDED(chosen->GetUINT32(MF_MT_DEFAULT_STRIDE, &defaultStride))
               ? static_cast<std::int32_t>(defaultStride)
               : static_cast<std::int32_t>(codedWidth);
  UINT32 matrix = 0;
  // Cleared first, so that the matrix of an earlier type does not carry over to one that names
  // none.
  yuvMatrix.reset();
  if (SUCCEEDED(chosen->GetUINT32(MF_MT_YUV_MATRIX, &matrix))) {
    yuvMatrix = matrix;
  }
}

void Media::handleDecodedSample(IMFSample* sample) {
  ComPtr<IMFMediaBuffer> buffer;
  checkHr(sample->ConvertToContiguousBuffer(&buffer), "Read decoded frame");
  BufferLock lock(buffer.Get());
  BYTE* data = nullptr;
  DWORD length = 0;
  lock.lock(&data, &length, "Lock decoded frame");

  Nv12Layout layout;
  layout.width = width;
  layout.height = height;
  layout.codedHeight = codedHeight;
  layout.cropX = cropX;
  layout.cropY = cropY;
  layout.stride = stride != 0 ? stride : static_cast<std::int32_t>(codedWidth);
  if (!nv12LayoutFits(layout, length)) {
    throw std::runtime_error("Invalid decoded frame layout");
  }

  LONGLONG time = 0;
  if (FAILED(sample->GetSampleTime(&time))) {
    time = 0;
  }
  FrameSnapshot frame;
  frame.width = static_cast<std::int32_t>(width);
  frame.height = static_cast<std::int32_t>(height);
  frame.time = time;
  frame.bgra.resize(static_cast<std::size_t>(width) * height * 4);
  convertNv12ToBgra(data, layout, chooseColourMatrix(width, yuvMatrix), frame.bgra.data());
  lock.unlock();

  if (writer) {
    try {
      writeVideoFrame(frame);
    } catch (const std::exception& error) {
      abandonRecording(error.what());
    }
  }
  std::shared_ptr<const FrameSnapshot> next = std::make_shared<const FrameSnapshot>(std::move(frame));
  {
    std::lock_guard<std::mutex> frameLock(frameMutex);
    latest.swap(next);
  }
  frameHeld = true;
  next.reset();  // the previous frame, freed outside the frame lock unless a reader still holds it
  if (onFrame) {
    onFrame();
  }
}

void Media::resync() {
  std::lock_guard<std::mutex> lock(mutex);
  waitingForKeyframe = true;
  // A flush discards queued input and pending pictures but keeps the media types, so outputType
  // stays valid; latest also keeps its picture.
  decoder->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0);
}

void Media::finishInput() {
  std::lock_guard<std::mutex> lock(mutex);
  // The drain message makes the decoder give up the pictures it was holding back for later input,
  // and drain() then collects them.
  decoder->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0);
  decoder->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0);
  drain();
}

bool Media::hasFrame() const { return frameHeld; }

bool Media::isRecording() const { return recordingActive; }

FrameSnapshot Media::snapshot() const {
  std::shared_ptr<const FrameSnapshot> frame;
  {
    std::lock_guard<std::mutex> frameLock(frameMutex);
    frame = latest;
  }
  // The copy is made outside the lock: the frame is never changed once it is in the slot.
  return frame ? *frame : FrameSnapshot{};
}

}  // namespace vl
