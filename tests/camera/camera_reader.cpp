#include "camera/camera_reader.h"

#include <mfapi.h>

#include <stdexcept>

#include "common/camera_source_ids.h"

using Microsoft::WRL::ComPtr;

namespace vl::test {
namespace {

void require(HRESULT hr, const char* what) {
  if (FAILED(hr)) {
    throw std::runtime_error(std::string(what) + " failed: " + std::to_string(static_cast<unsigned long>(hr)));
  }
}

}  // namespace

void startMediaFoundation() {
  static const bool started = [] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    require(MFStartup(MF_VERSION, MFSTARTUP_FULL), "MFStartup");
    return true;
  }();
  (void)started;
}

ComPtr<IMFActivate> cameraActivate(const std::wstring& libraryPath) {
  HMODULE library = LoadLibraryW(libraryPath.c_str());  // stays loaded: objects may outlive a test
  if (library == nullptr) {
    throw std::runtime_error("cannot load the camera library: " + std::to_string(GetLastError()));
  }
  using GetClassObject = HRESULT(__stdcall*)(REFCLSID, REFIID, void**);
  auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(library, "DllGetClassObject")));
  if (get == nullptr) {
    throw std::runtime_error("the camera library has no DllGetClassObject");
  }
  ComPtr<IClassFactory> factory;
  require(get(CameraSourceClsid, IID_IClassFactory, &factory), "DllGetClassObject");
  ComPtr<IMFActivate> activate;
  require(factory->CreateInstance(nullptr, IID_IMFActivate, &activate), "CreateInstance");
  return activate;
}

ComPtr<IMFMediaSource> cameraSource(const std::wstring& libraryPath, const std::wstring& mailboxPath) {
  ComPtr<IMFActivate> activate = cameraActivate(libraryPath);
  if (!mailboxPath.empty()) {
    require(activate->SetString(CameraMailboxPath, mailboxPath.c_str()), "SetString");
  }
  ComPtr<IMFMediaSource> source;
  require(activate->ActivateObject(IID_IMFMediaSource, &source), "ActivateObject");
  return source;
}

ComPtr<IMFSourceReader> cameraReader(IMFMediaSource* source, HRESULT* set, IMFMediaType* type) {
  ComPtr<IMFSourceReader> reader;
  require(MFCreateSourceReaderFromMediaSource(source, nullptr, &reader), "MFCreateSourceReaderFromMediaSource");
  ComPtr<IMFMediaType> wanted = type;
  if (!wanted) {
    require(MFCreateMediaType(&wanted), "MFCreateMediaType");
    wanted->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    wanted->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB32);
    MFSetAttributeSize(wanted.Get(), MF_MT_FRAME_SIZE, 1280, 720);
  }
  const HRESULT hr = reader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, nullptr, wanted.Get());
  if (set != nullptr) {
    *set = hr;
  } else {
    require(hr, "SetCurrentMediaType");
  }
  return reader;
}

Picture readPicture(IMFSourceReader* reader) {
  Picture picture;
  for (int attempt = 0; attempt < 100; ++attempt) {
    DWORD index = 0;
    DWORD flags = 0;
    ComPtr<IMFSample> sample;
    picture.hr = reader->ReadSample(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, &index, &flags, &picture.time, &sample);
    if (FAILED(picture.hr)) {
      return picture;
    }
    if (flags & (MF_SOURCE_READERF_ERROR | MF_SOURCE_READERF_ENDOFSTREAM)) {
      picture.hr = E_FAIL;
      return picture;
    }
    if (!sample) {
      continue;
    }
    ComPtr<IMFMediaBuffer> buffer;
    picture.hr = sample->ConvertToContiguousBuffer(&buffer);
    if (FAILED(picture.hr)) {
      return picture;
    }
    BYTE* bytes = nullptr;
    DWORD length = 0;
    picture.hr = buffer->Lock(&bytes, nullptr, &length);
    if (FAILED(picture.hr)) {
      return picture;
    }
    picture.bytes.assign(bytes, bytes + length);
    buffer->Unlock();
    return picture;
  }
  picture.hr = E_FAIL;
  return picture;
}

}  // namespace vl::test
