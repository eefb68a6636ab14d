// The one picture format the camera offers, and the samples that carry it.
#pragma once

#include <windows.h>
#include <mfidl.h>
#include <wrl/client.h>

#include <cstdint>
#include <vector>

namespace vl::camera {

// RGB32 1280 x 720 at 30 pictures a second, top row first (stride 5120), 3686400-byte samples.
Microsoft::WRL::ComPtr<IMFMediaType> createCameraMediaType();

// A sample holding a copy of `picture` (time and duration in 100 ns); `token`, when given, is
// attached as the request's token.
Microsoft::WRL::ComPtr<IMFSample> createCameraSample(const std::vector<std::uint8_t>& picture, LONGLONG time,
                                                     IUnknown* token);

// The device-stream attributes Frame Server reads from the stream and its descriptor.
void setCameraStreamAttributes(IMFAttributes* attributes);

}  // namespace vl::camera
