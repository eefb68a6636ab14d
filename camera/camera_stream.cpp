/*
 * Passes sample requests and state changes on to the source, and carries events and finished
 * samples to the client through an event queue of its own. The stream counts a reference on its
 * source while the source has a ComPtr for the stream, so the two keep each other alive until the
 * source lets go. After shutdown() the forwarding methods answer MF_E_SHUTDOWN from a flag, and
 * the event methods get their refusal from the queue.
 */
#include "camera/camera_stream.h"

#include <mfapi.h>
#include <mferror.h>

#include "camera/camera_source.h"
#include "common/com_adopt.h"

using Microsoft::WRL::ComPtr;

namespace vl::camera {

ComPtr<CameraStream> CameraStream::create(CameraSource* source, IMFStreamDescriptor* descriptor) {
  ComPtr<IMFMediaEventQueue> events;
  check(MFCreateEventQueue(&events));
  // The new object already counts one reference, which the returned pointer takes over; assigning
  // it to a ComPtr would add a second.
  return adoptCom(new CameraStream(source, descriptor, events.Get()));
}

CameraStream::CameraStream(CameraSource* source, IMFStreamDescriptor* descriptor, IMFMediaEventQueue* events)
    : source_(source), descriptor_(descriptor), events_(events) {
  source_->AddRef();
}

CameraStream::~CameraStream() {
  // Covers a stream destroyed without shutdown() having run.
  events_->Shutdown();
  // May be the source's last reference, so source_ is not touched afterwards.
  source_->Release();
}

STDMETHODIMP CameraStream::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) {
    return E_POINTER;
  }
  // These interfaces form one inheritance chain, so a single pointer serves all four.
  if (iid == IID_IUnknown || iid == IID_IMFMediaEventGenerator || iid == IID_IMFMediaStream ||
      iid == __uuidof(IMFMediaStream2)) {
    *object = static_cast<IMFMediaStream2*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CameraStream::AddRef() { return ++references_; }

STDMETHODIMP_(ULONG) CameraStream::Release() {
  // Kept in a local because references_ is gone once the object is deleted.
  const ULONG left = --references_;
  if (left == 0) {
    delete this;
  }
  return left;
}

// The event queue is thread-safe and answers MF_E_SHUTDOWN by itself once shut down.
STDMETHODIMP CameraStream::GetEvent(DWORD flags, IMFMediaEvent** event) { return events_->GetEvent(flags, event); }

STDMETHODIMP CameraStream::BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) {
  return events_->BeginGetEvent(callback, state);
}

STDMETHODIMP CameraStream::EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) {
  return events_->EndGetEvent(result, event);
}

STDMETHODIMP CameraStream::QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                                      const PROPVARIANT* value) {
  return events_->QueueEventParamVar(type, extendedType, status, value);
}

STDMETHODIMP CameraStream::GetMediaSource(IMFMediaSource** source) {
  if (source == nullptr) {
    return E_POINTER;
  }
  *source = nullptr;
  if (shutDown_) {
    return MF_E_SHUTDOWN;
  }
  return source_->QueryInterface(IID_IMFMediaSource, reinterpret_cast<void**>(source));
}

STDMETHODIMP CameraStream::GetStreamDescriptor(IMFStreamDescriptor** descriptor) {
  if (descriptor == nullptr) {
    return E_POINTER;
  }
  *descriptor = nullptr;
  if (shutDown_) {
    return MF_E_SHUTDOWN;
  }
  return descriptor_.CopyTo(descriptor);
}

STDMETHODIMP CameraStream::RequestSample(IUnknown* token) {
  if (shutDown_) {
    return MF_E_SHUTDOWN;
  }
  return source_->requestSample(token);
}

STDMETHODIMP CameraStream::SetStreamState(MF_STREAM_STATE state) {
  if (shutDown_) {
    return MF_E_SHUTDOWN;
  }
  return source_->setStreamState(state);
}

STDMETHODIMP CameraStream::GetStreamState(MF_STREAM_STATE* state) {
  if (state == nullptr) {
    return E_POINTER;
  }
  if (shutDown_) {
    return MF_E_SHUTDOWN;
  }
  return source_->getStreamState(state);
}

HRESULT CameraStream::queueEvent(MediaEventType type, const PROPVARIANT* value) {
  return events_->QueueEventParamVar(type, GUID_NULL, S_OK, value);
}

HRESULT CameraStream::queueSample(IMFSample* sample) {
  return events_->QueueEventParamUnk(MEMediaSample, GUID_NULL, S_OK, sample);
}

void CameraStream::shutdown() {
  // The flag goes first, so calls arriving while the queue closes are already refused. source_
  // stays referenced until the destructor, so a call already past its check still has a live
  // source.
  shutDown_ = true;
  events_->Shutdown();
}

}  // namespace vl::camera
