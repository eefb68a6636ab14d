#include "camera/camera_source.h"

#include <mfapi.h>
#include <mferror.h>

#include "camera/camera_format.h"
#include "camera/camera_stream.h"
#include "common/com_adopt.h"

using Microsoft::WRL::ComPtr;

namespace vl::camera {

ComPtr<CameraSource> CameraSource::create(const std::wstring& mailboxPath, IMFAttributes* attributes) {
  ComPtr<CameraSource> source = adoptCom(new CameraSource(mailboxPath));
  source->initialise(attributes);
  return source;
}

CameraSource::CameraSource(std::wstring mailboxPath) : mailboxPath_(std::move(mailboxPath)) {}

void CameraSource::initialise(IMFAttributes* attributes) {
  check(MFCreateEventQueue(&events_));
  check(MFCreateAttributes(&sourceAttributes_, 4));
  if (attributes != nullptr) {
    check(attributes->CopyAllItems(sourceAttributes_.Get()));
  }
  check(MFCreateAttributes(&streamAttributes_, 4));
  setCameraStreamAttributes(streamAttributes_.Get());

  ComPtr<IMFMediaType> type = createCameraMediaType();
  IMFMediaType* types[] = {type.Get()};
  ComPtr<IMFStreamDescriptor> stream;
  check(MFCreateStreamDescriptor(0, 1, types, &stream));
  ComPtr<IMFMediaTypeHandler> handler;
  check(stream->GetMediaTypeHandler(&handler));
  check(handler->SetCurrentMediaType(type.Get()));
  setCameraStreamAttributes(stream.Get());
  IMFStreamDescriptor* streams[] = {stream.Get()};
  check(MFCreatePresentationDescriptor(1, streams, &descriptor_));
  check(descriptor_->SelectStream(0));
  stream_ = CameraStream::create(this, stream.Get());
}

CameraSource::~CameraSource() { Shutdown(); }

STDMETHODIMP CameraSource::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) {
    return E_POINTER;
  }
  if (iid == IID_IUnknown || iid == IID_IMFMediaEventGenerator || iid == IID_IMFMediaSource ||
      iid == IID_IMFMediaSourceEx) {
    *object = static_cast<IMFMediaSourceEx*>(this);
  } else if (iid == IID_IMFGetService) {
    *object = static_cast<IMFGetService*>(this);
  } else if (iid == __uuidof(IKsControl)) {
    *object = static_cast<IKsControl*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CameraSource::AddRef() { return ++references_; }

STDMETHODIMP_(ULONG) CameraSource::Release() {
  const ULONG left = --references_;
  if (left == 0) {
    delete this;
  }
  return left;
}

// GetEvent may block: the queue is called without holding the source's lock.
STDMETHODIMP CameraSource::GetEvent(DWORD flags, IMFMediaEvent** event) {
  ComPtr<IMFMediaEventQueue> events;
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::ShutDown) {
      return MF_E_SHUTDOWN;
    }
    events = events_;
  }
  return events->GetEvent(flags, event);
}

STDMETHODIMP CameraSource::BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) {
  std::lock_guard lock(mutex_);
  return state_ == State::ShutDown ? MF_E_SHUTDOWN : events_->BeginGetEvent(callback, state);
}

STDMETHODIMP CameraSource::EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) {
  std::lock_guard lock(mutex_);
  return state_ == State::ShutDown ? MF_E_SHUTDOWN : events_->EndGetEvent(result, event);
}

STDMETHODIMP CameraSource::QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                                      const PROPVARIANT* value) {
  std::lock_guard lock(mutex_);
  return state_ == State::ShutDown ? MF_E_SHUTDOWN : events_->QueueEventParamVar(type, extendedType, status, value);
}

STDMETHODIMP CameraSource::GetCharacteristics(DWORD* characteristics) {
  if (characteristics == nullptr) {
    return E_POINTER;
  }
  std::lock_guard lock(mutex_);
  if (state_ == State::ShutDown) {
    return MF_E_SHUTDOWN;
  }
  *characteristics = MFMEDIASOURCE_IS_LIVE;
  return S_OK;
}

STDMETHODIMP CameraSource::CreatePresentationDescriptor(IMFPresentationDescriptor** descriptor) {
  if (descriptor == nullptr) {
    return E_POINTER;
  }
  *descriptor = nullptr;
  std::lock_guard lock(mutex_);
  return state_ == State::ShutDown ? MF_E_SHUTDOWN : descriptor_->Clone(descriptor);
}

STDMETHODIMP CameraSource::Start(IMFPresentationDescriptor* descriptor, const GUID* timeFormat,
                                 const PROPVARIANT* startPosition) {
  if (descriptor == nullptr) {
    return E_INVALIDARG;
  }
  if (timeFormat != nullptr && *timeFormat != GUID_NULL) {
    return MF_E_UNSUPPORTED_TIME_FORMAT;
  }
  std::lock_guard lock(mutex_);
  if (state_ == State::ShutDown) {
    return MF_E_SHUTDOWN;
  }
  return guarded([&] {
    if (mailboxPath_.empty()) {
      throw HrFailure(MF_E_NOT_INITIALIZED);
    }
    check(mailbox_.open(mailboxPath_));
    BOOL selected = FALSE;
    ComPtr<IMFStreamDescriptor> stream;
    check(descriptor->GetStreamDescriptorByIndex(0, &selected, &stream));

    PROPVARIANT position;
    PropVariantInit(&position);
    if (startPosition != nullptr && startPosition->vt == VT_I8) {
      position = *startPosition;  // a plain value: nothing to copy deeply
    }
    if (selected) {
      check(events_->QueueEventParamUnk(streamSelected_ ? MEUpdatedStream : MENewStream, GUID_NULL, S_OK,
                                        static_cast<IMFMediaStream2*>(stream_.Get())));
    }
    streamSelected_ = selected != FALSE;
    if (state_ != State::Started) {
      startedAt_ = FramePacer::Clock::now();
    }
    state_ = State::Started;
    streamState_ = streamSelected_ ? MF_STREAM_STATE_RUNNING : MF_STREAM_STATE_STOPPED;
    if (streamSelected_) {
      check(stream_->queueEvent(MEStreamStarted, &position));
    }
    check(events_->QueueEventParamVar(MESourceStarted, GUID_NULL, S_OK, &position));
    if (!deliverer_.joinable()) {
      deliverer_ = std::thread([this] { deliverPictures(); });
    }
    wake_.notify_all();
  });
}

STDMETHODIMP CameraSource::Stop() {
  std::lock_guard lock(mutex_);
  if (state_ == State::ShutDown) {
    return MF_E_SHUTDOWN;
  }
  return guarded([&] {
    state_ = State::Stopped;
    requests_.clear();
    pacer_.reset();
    PROPVARIANT empty;
    PropVariantInit(&empty);
    if (streamSelected_) {
      streamState_ = MF_STREAM_STATE_STOPPED;
      check(stream_->queueEvent(MEStreamStopped, &empty));
    }
    check(events_->QueueEventParamVar(MESourceStopped, GUID_NULL, S_OK, &empty));
  });
}

// A live camera cannot hold its picture.
STDMETHODIMP CameraSource::Pause() {
  std::lock_guard lock(mutex_);
  return state_ == State::ShutDown ? MF_E_SHUTDOWN : MF_E_INVALID_STATE_TRANSITION;
}

STDMETHODIMP CameraSource::Shutdown() {
  std::thread deliverer;
  {
    std::lock_guard lock(mutex_);
    deliverer = shutDownLocked();
  }
  wake_.notify_all();
  if (deliverer.joinable()) {
    deliverer.join();
  }
  return S_OK;
}

std::thread CameraSource::shutDownLocked() {
  // A second Shutdown (the source reader shuts its source down itself) finds nothing to do.
  if (state_ == State::ShutDown) {
    return {};
  }
  state_ = State::ShutDown;
  requests_.clear();
  if (stream_) {
    stream_->shutdown();
    stream_.Reset();  // the stream's reference back to us goes with the caller's stream
  }
  if (events_) {
    events_->Shutdown();
  }
  // Every handle goes now, not when the last reference does: the application's mailbox file
  // deletes itself only once no one holds it.
  mailbox_.close();
  return std::move(deliverer_);
}

STDMETHODIMP CameraSource::GetSourceAttributes(IMFAttributes** attributes) {
  if (attributes == nullptr) {
    return E_POINTER;
  }
  *attributes = nullptr;
  std::lock_guard lock(mutex_);
  return state_ == State::ShutDown ? MF_E_SHUTDOWN : sourceAttributes_.CopyTo(attributes);
}

STDMETHODIMP CameraSource::GetStreamAttributes(DWORD streamId, IMFAttributes** attributes) {
  if (attributes == nullptr) {
    return E_POINTER;
  }
  *attributes = nullptr;
  std::lock_guard lock(mutex_);
  if (state_ == State::ShutDown) {
    return MF_E_SHUTDOWN;
  }
  return streamId == 0 ? streamAttributes_.CopyTo(attributes) : MF_E_INVALIDSTREAMNUMBER;
}

// Pictures are in system memory; a Direct3D device has nothing to do.
STDMETHODIMP CameraSource::SetD3DManager(IUnknown*) {
  std::lock_guard lock(mutex_);
  return state_ == State::ShutDown ? MF_E_SHUTDOWN : S_OK;
}

STDMETHODIMP CameraSource::GetService(REFGUID, REFIID, void** object) {
  if (object == nullptr) {
    return E_POINTER;
  }
  *object = nullptr;
  return MF_E_UNSUPPORTED_SERVICE;
}

// No camera controls: every property, method and event set is unknown here.
STDMETHODIMP CameraSource::KsProperty(PKSPROPERTY, ULONG, void*, ULONG, ULONG* bytesReturned) {
  if (bytesReturned != nullptr) {
    *bytesReturned = 0;
  }
  return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
}

STDMETHODIMP CameraSource::KsMethod(PKSMETHOD, ULONG, void*, ULONG, ULONG* bytesReturned) {
  if (bytesReturned != nullptr) {
    *bytesReturned = 0;
  }
  return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
}

STDMETHODIMP CameraSource::KsEvent(PKSEVENT, ULONG, void*, ULONG, ULONG* bytesReturned) {
  if (bytesReturned != nullptr) {
    *bytesReturned = 0;
  }
  return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
}

HRESULT CameraSource::requestSample(IUnknown* token) {
  std::lock_guard lock(mutex_);
  if (state_ == State::ShutDown) {
    return MF_E_SHUTDOWN;
  }
  if (state_ != State::Started || streamState_ != MF_STREAM_STATE_RUNNING) {
    return MF_E_MEDIA_SOURCE_WRONGSTATE;
  }
  return guarded([&] {
    requests_.emplace_back(token);
    wake_.notify_all();
  });
}

HRESULT CameraSource::setStreamState(MF_STREAM_STATE state) {
  std::lock_guard lock(mutex_);
  if (state_ == State::ShutDown) {
    return MF_E_SHUTDOWN;
  }
  if (state == MF_STREAM_STATE_PAUSED) {
    return MF_E_INVALID_STATE_TRANSITION;
  }
  if (state != MF_STREAM_STATE_STOPPED && state != MF_STREAM_STATE_RUNNING) {
    return E_INVALIDARG;  // kept, it would stop delivery with no state anyone can name
  }
  streamState_ = state;
  if (state == MF_STREAM_STATE_STOPPED) {
    requests_.clear();
  }
  wake_.notify_all();
  return S_OK;
}

HRESULT CameraSource::getStreamState(MF_STREAM_STATE* state) {
  std::lock_guard lock(mutex_);
  if (state_ == State::ShutDown) {
    return MF_E_SHUTDOWN;
  }
  *state = streamState_;
  return S_OK;
}

void CameraSource::deliverPictures() {
  std::unique_lock lock(mutex_);
  while (state_ != State::ShutDown) {
    if (state_ != State::Started || streamState_ != MF_STREAM_STATE_RUNNING || requests_.empty()) {
      wake_.wait(lock);
      continue;
    }
    const auto now = FramePacer::Clock::now();
    const auto due = pacer_.due(now);
    if (now < due) {
      wake_.wait_until(lock, due);
      continue;
    }
    ComPtr<IUnknown> token = std::move(requests_.front());
    requests_.pop_front();
    pacer_.delivered(now);
    const LONGLONG time = std::chrono::duration_cast<std::chrono::nanoseconds>(now - startedAt_).count() / 100;
    const HRESULT hr = guarded([&] {
      ComPtr<IMFSample> sample = createCameraSample(mailbox_.refresh(), time, token.Get());
      check(stream_->queueSample(sample.Get()));
    });
    if (FAILED(hr) && state_ != State::ShutDown) {
      // The reader learns of the failure as a stream error, and asks no more.
      events_->QueueEventParamVar(MEError, GUID_NULL, hr, nullptr);
    }
  }
}

}  // namespace vl::camera
