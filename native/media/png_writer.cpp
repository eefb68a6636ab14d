/*
 * Encodes one frame through WIC into a uniquely named file in the destination's folder, then
 * renames that file over the destination, so a failed encode leaves an existing screenshot
 * untouched. The encoder objects live in an inner block because the file has to be closed before
 * it can be moved. Once encoding has succeeded, a failed move does not lose the picture: the
 * partial file stays and the exception names its path.
 */
#include "native/media/png_writer.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <stdexcept>
#include <string>

#include "native/link/names.h"
#include "native/link/text.h"

using Microsoft::WRL::ComPtr;

namespace vl {

void savePng(const FrameSnapshot& frame, const std::filesystem::path& destination) {
  if (frame.bgra.empty()) {
    throw std::runtime_error("No video frame is available");
  }
  // For shot.png this gives shot.png.<guid>.partial. Sharing the destination's folder keeps the
  // move on one volume, which it needs because MOVEFILE_COPY_ALLOWED is not passed.
  std::filesystem::path partialName = destination.filename();
  partialName += ".";
  partialName += newGuidString();
  partialName += ".partial";
  const std::filesystem::path partialPath = destination.parent_path() / partialName;
  {
    ComPtr<IWICImagingFactory> factory;
    checkHr(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                             IID_PPV_ARGS(&factory)),
            "Create PNG encoder");
    ComPtr<IWICStream> stream;
    checkHr(factory->CreateStream(&stream), "Create screenshot stream");
    checkHr(stream->InitializeFromFilename(partialPath.c_str(), GENERIC_WRITE),
            "Create screenshot file");
    ComPtr<IWICBitmapEncoder> encoder;
    checkHr(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder),
            "Create PNG encoder");
    checkHr(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache), "Initialize PNG");
    ComPtr<IWICBitmapFrameEncode> frameEncode;
    ComPtr<IPropertyBag2> properties;
    checkHr(encoder->CreateNewFrame(&frameEncode, &properties), "Create screenshot frame");
    // Failures of these two surface at the next tested step.
    frameEncode->Initialize(properties.Get());
    frameEncode->SetSize(static_cast<UINT>(frame.width), static_cast<UINT>(frame.height));
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    checkHr(frameEncode->SetPixelFormat(&format), "Set screenshot format");
    // Rows are tightly packed, so the stride is width times 4: 7680 bytes for a width of 1920.
    checkHr(frameEncode->WritePixels(static_cast<UINT>(frame.height),
                                     static_cast<UINT>(frame.width) * 4,
                                     static_cast<UINT>(frame.bgra.size()),
                                     const_cast<BYTE*>(frame.bgra.data())),
            "Write screenshot");
    // WIC wants the frame committed before the encoder that contains it.
    checkHr(frameEncode->Commit(), "Finish screenshot frame");
    checkHr(encoder->Commit(), "Finish PNG");
  }  // frame, encoder and stream released: the file is closed
  // Another save replacing the same destination at this moment makes the move fail with
  // access denied for a short while; only a lasting failure is one.
  bool moved = false;
  // At most 50 tries with 20 ms pauses, so about one second of waiting. Any other error, and
  // success too, leaves the loop at once.
  for (int attempt = 0; attempt < 50; ++attempt) {
    moved = MoveFileExW(partialPath.c_str(), destination.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    const DWORD error = moved ? ERROR_SUCCESS : GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) break;
    Sleep(20);
  }
  if (!moved) {
    throw std::runtime_error("Screenshot saved at " + toUtf8(partialPath.wstring()) +
                             "; could not move to destination");
  }
}

}  // namespace vl
