// The camera source's one video stream: its events and the requests for samples, which it
// hands to its source.
#pragma once

#include <windows.h>
#include <mfidl.h>
#include <wrl/client.h>

#include <atomic>

#include "camera/com_support.h"
#include "common/windows_gaps.h"

namespace vl::camera {

class CameraSource;

class CameraStream final : public IMFMediaStream2, private LiveObject {
 public:
  // Keeps its source alive for as long as a caller holds the stream.
  static Microsoft::WRL::ComPtr<CameraStream> create(CameraSource* source, IMFStreamDescriptor* descriptor);

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // IMFMediaEventGenerator
  STDMETHODIMP GetEvent(DWORD flags, IMFMediaEvent** event) override;
  STDMETHODIMP BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) override;
  STDMETHODIMP EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) override;
  STDMETHODIMP QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                          const PROPVARIANT* value) override;
  // IMFMediaStream
  STDMETHODIMP GetMediaSource(IMFMediaSource** source) override;
  STDMETHODIMP GetStreamDescriptor(IMFStreamDescriptor** descriptor) override;
  STDMETHODIMP RequestSample(IUnknown* token) override;
  // IMFMediaStream2
  STDMETHODIMP SetStreamState(MF_STREAM_STATE state) override;
  STDMETHODIMP GetStreamState(MF_STREAM_STATE* state) override;

  // Used by the source.
  HRESULT queueEvent(MediaEventType type, const PROPVARIANT* value);
  HRESULT queueSample(IMFSample* sample);
  void shutdown();

 private:
  CameraStream(CameraSource* source, IMFStreamDescriptor* descriptor, IMFMediaEventQueue* events);
  ~CameraStream();

  std::atomic<ULONG> references_{1};
  CameraSource* source_;  // holds a reference of its own
  Microsoft::WRL::ComPtr<IMFStreamDescriptor> descriptor_;
  Microsoft::WRL::ComPtr<IMFMediaEventQueue> events_;
  std::atomic<bool> shutDown_{false};
};

}  // namespace vl::camera
