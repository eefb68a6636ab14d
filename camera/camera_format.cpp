#include "camera/camera_format.h"

#include <mfapi.h>
#include <mferror.h>

#include <cstring>

#include "camera/com_support.h"
#include "camera/frame_pacer.h"
#include "common/windows_gaps.h"
#include "native/media/camera_mailbox_format.h"

using Microsoft::WRL::ComPtr;

namespace vl::camera {

ComPtr<IMFMediaType> createCameraMediaType() {
  ComPtr<IMFMediaType> type;
  check(MFCreateMediaType(&type));
  check(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video));
  check(type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB32));
  check(MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, mailbox::kWidth, mailbox::kHeight));
  check(MFSetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, 30, 1));
  check(MFSetAttributeRatio(type.Get(), MF_MT_PIXEL_ASPECT_RATIO, 1, 1));
  check(type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive));
  check(type->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(mailbox::kStride)));
  check(type->SetUINT32(MF_MT_SAMPLE_SIZE, static_cast<UINT32>(mailbox::kPixelsSize)));
  check(type->SetUINT32(MF_MT_FIXED_SIZE_SAMPLES, TRUE));
  check(type->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, TRUE));
  return type;
}

ComPtr<IMFSample> createCameraSample(const std::vector<std::uint8_t>& picture, LONGLONG time, IUnknown* token) {
  const auto size = static_cast<DWORD>(picture.size());
  ComPtr<IMFMediaBuffer> buffer;
  check(MFCreateMemoryBuffer(size, &buffer));
  BYTE* bytes = nullptr;
  check(buffer->Lock(&bytes, nullptr, nullptr));
  std::memcpy(bytes, picture.data(), size);
  buffer->Unlock();
  check(buffer->SetCurrentLength(size));

  ComPtr<IMFSample> sample;
  check(MFCreateSample(&sample));
  check(sample->AddBuffer(buffer.Get()));
  check(sample->SetSampleTime(time));
  check(sample->SetSampleDuration(kFrameDuration100ns));
  check(sample->SetUINT32(MFSampleExtension_CleanPoint, TRUE));
  if (token != nullptr) {
    check(sample->SetUnknown(MFSampleExtension_Token, token));
  }
  return sample;
}

void setCameraStreamAttributes(IMFAttributes* attributes) {
  check(attributes->SetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, VL_PINNAME_VIDEO_CAPTURE));
  check(attributes->SetUINT32(MF_DEVICESTREAM_STREAM_ID, 0));
  check(attributes->SetUINT32(MF_DEVICESTREAM_FRAMESERVER_SHARED, 1));
  check(attributes->SetUINT32(MF_DEVICESTREAM_ATTRIBUTE_FRAMESOURCE_TYPES, MFFrameSourceTypes_Color));
}

}  // namespace vl::camera
