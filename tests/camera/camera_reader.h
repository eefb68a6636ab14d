// The camera media source as a capture application meets it: loaded from Vistrel.Camera.dll
// through its class factory, activated on a mailbox path, read through a source reader.
#pragma once

#include <windows.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <wrl/client.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vl::test {

// COM (multithreaded) and Media Foundation for this process.
void startMediaFoundation();

// The class factory's activation object from the library at `libraryPath`.
Microsoft::WRL::ComPtr<IMFActivate> cameraActivate(const std::wstring& libraryPath);

// The activated source, with the mailbox path attribute set first (none when `mailboxPath` is
// empty).
Microsoft::WRL::ComPtr<IMFMediaSource> cameraSource(const std::wstring& libraryPath, const std::wstring& mailboxPath);

// A source reader on `source` with no attributes; `type` (RGB32 1280 x 720 when absent) set as
// the first video stream's current type. The HRESULT of that SetCurrentMediaType goes to `set`.
Microsoft::WRL::ComPtr<IMFSourceReader> cameraReader(IMFMediaSource* source, HRESULT* set = nullptr,
                                                     IMFMediaType* type = nullptr);

struct Picture {
  HRESULT hr = E_FAIL;
  std::vector<std::uint8_t> bytes;  // the sample's contiguous buffer
  LONGLONG time = 0;
};

// The next sample of the first video stream (reads that bring no sample are skipped).
Picture readPicture(IMFSourceReader* reader);

}  // namespace vl::test
