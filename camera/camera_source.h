// The camera media source: one live RGB32 1280 x 720 stream whose pictures come from the camera
// mailbox, at most 30 a second, on a delivery thread of its own.
#pragma once

#include <windows.h>
#include <mfidl.h>
#include <wrl/client.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "camera/com_support.h"
#include "camera/frame_pacer.h"
#include "camera/mailbox_reader.h"
#include "common/windows_gaps.h"

namespace vl::camera {

class CameraStream;

class CameraSource final : public IMFMediaSourceEx, public IMFGetService, public IKsControl, private LiveObject {
 public:
  // `mailboxPath` is opened at the first Start (empty: Start fails); `attributes` (may be null)
  // are copied into the source's own attributes.
  static Microsoft::WRL::ComPtr<CameraSource> create(const std::wstring& mailboxPath, IMFAttributes* attributes);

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
  // IMFMediaSource
  STDMETHODIMP GetCharacteristics(DWORD* characteristics) override;
  STDMETHODIMP CreatePresentationDescriptor(IMFPresentationDescriptor** descriptor) override;
  STDMETHODIMP Start(IMFPresentationDescriptor* descriptor, const GUID* timeFormat,
                     const PROPVARIANT* startPosition) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Shutdown() override;
  // IMFMediaSourceEx
  STDMETHODIMP GetSourceAttributes(IMFAttributes** attributes) override;
  STDMETHODIMP GetStreamAttributes(DWORD streamId, IMFAttributes** attributes) override;
  STDMETHODIMP SetD3DManager(IUnknown* manager) override;
  // IMFGetService
  STDMETHODIMP GetService(REFGUID service, REFIID iid, void** object) override;
  // IKsControl
  STDMETHODIMP KsProperty(PKSPROPERTY property, ULONG propertyLength, void* data, ULONG dataLength,
                          ULONG* bytesReturned) override;
  STDMETHODIMP KsMethod(PKSMETHOD method, ULONG methodLength, void* data, ULONG dataLength,
                        ULONG* bytesReturned) override;
  STDMETHODIMP KsEvent(PKSEVENT event, ULONG eventLength, void* data, ULONG dataLength,
                       ULONG* bytesReturned) override;

  // Used by the stream.
  HRESULT requestSample(IUnknown* token);
  HRESULT setStreamState(MF_STREAM_STATE state);
  HRESULT getStreamState(MF_STREAM_STATE* state);

 private:
  enum class State { Stopped, Started, ShutDown };

  explicit CameraSource(std::wstring mailboxPath);
  ~CameraSource();
  void initialise(IMFAttributes* attributes);
  void deliverPictures();
  // Takes the source to ShutDown; returns the delivery thread for the caller to join unlocked.
  std::thread shutDownLocked();

  std::atomic<ULONG> references_{1};
  const std::wstring mailboxPath_;

  std::mutex mutex_;
  std::condition_variable wake_;
  State state_ = State::Stopped;
  MF_STREAM_STATE streamState_ = MF_STREAM_STATE_STOPPED;
  bool streamSelected_ = false;
  Microsoft::WRL::ComPtr<IMFMediaEventQueue> events_;
  Microsoft::WRL::ComPtr<IMFPresentationDescriptor> descriptor_;
  Microsoft::WRL::ComPtr<IMFAttributes> sourceAttributes_;
  Microsoft::WRL::ComPtr<IMFAttributes> streamAttributes_;
  Microsoft::WRL::ComPtr<CameraStream> stream_;
  MailboxReader mailbox_;
  std::deque<Microsoft::WRL::ComPtr<IUnknown>> requests_;
  FramePacer pacer_{kFramePeriod};
  FramePacer::Clock::time_point startedAt_{};
  std::thread deliverer_;
};

}  // namespace vl::camera
