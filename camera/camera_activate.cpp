#include "camera/camera_activate.h"

#include <mfapi.h>
#include <mferror.h>

#include <string>

#include "camera/camera_source.h"
#include "common/camera_source_ids.h"
#include "common/com_adopt.h"

using Microsoft::WRL::ComPtr;

namespace vl::camera {

ComPtr<CameraActivate> CameraActivate::create() {
  ComPtr<CameraActivate> activate = adoptCom(new CameraActivate());
  check(MFCreateAttributes(&activate->attributes_, 4));
  return activate;
}

STDMETHODIMP CameraActivate::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) {
    return E_POINTER;
  }
  if (iid == IID_IUnknown || iid == IID_IMFAttributes || iid == IID_IMFActivate) {
    *object = static_cast<IMFActivate*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CameraActivate::AddRef() { return ++references_; }

STDMETHODIMP_(ULONG) CameraActivate::Release() {
  const ULONG left = --references_;
  if (left == 0) {
    delete this;
  }
  return left;
}

STDMETHODIMP CameraActivate::ActivateObject(REFIID iid, void** object) {
  if (object == nullptr) {
    return E_POINTER;
  }
  *object = nullptr;
  std::lock_guard lock(mutex_);
  return guarded([&] {
    if (!source_) {
      // The path is read now: the platform sets it on this object before activating it.
      std::wstring path;
      UINT32 length = 0;
      if (SUCCEEDED(attributes_->GetStringLength(CameraMailboxPath, &length))) {
        path.resize(length + 1);
        check(attributes_->GetString(CameraMailboxPath, path.data(), length + 1, &length));
        path.resize(length);
      }
      ComPtr<CameraSource> source = CameraSource::create(path, attributes_.Get());
      check(source.As(&source_));
    }
    return source_->QueryInterface(iid, object);
  });
}

STDMETHODIMP CameraActivate::ShutdownObject() {
  std::lock_guard lock(mutex_);
  if (source_) {
    source_->Shutdown();
    source_.Reset();
  }
  return S_OK;
}

STDMETHODIMP CameraActivate::DetachObject() {
  std::lock_guard lock(mutex_);
  source_.Reset();
  return S_OK;
}

// The attribute store, passed through.
STDMETHODIMP CameraActivate::GetItem(REFGUID key, PROPVARIANT* value) { return attributes_->GetItem(key, value); }
STDMETHODIMP CameraActivate::GetItemType(REFGUID key, MF_ATTRIBUTE_TYPE* type) {
  return attributes_->GetItemType(key, type);
}
STDMETHODIMP CameraActivate::CompareItem(REFGUID key, REFPROPVARIANT value, BOOL* result) {
  return attributes_->CompareItem(key, value, result);
}
STDMETHODIMP CameraActivate::Compare(IMFAttributes* theirs, MF_ATTRIBUTES_MATCH_TYPE type, BOOL* result) {
  return attributes_->Compare(theirs, type, result);
}
STDMETHODIMP CameraActivate::GetUINT32(REFGUID key, UINT32* value) { return attributes_->GetUINT32(key, value); }
STDMETHODIMP CameraActivate::GetUINT64(REFGUID key, UINT64* value) { return attributes_->GetUINT64(key, value); }
STDMETHODIMP CameraActivate::GetDouble(REFGUID key, double* value) { return attributes_->GetDouble(key, value); }
STDMETHODIMP CameraActivate::GetGUID(REFGUID key, GUID* value) { return attributes_->GetGUID(key, value); }
STDMETHODIMP CameraActivate::GetStringLength(REFGUID key, UINT32* length) {
  return attributes_->GetStringLength(key, length);
}
STDMETHODIMP CameraActivate::GetString(REFGUID key, LPWSTR value, UINT32 size, UINT32* length) {
  return attributes_->GetString(key, value, size, length);
}
STDMETHODIMP CameraActivate::GetAllocatedString(REFGUID key, LPWSTR* value, UINT32* length) {
  return attributes_->GetAllocatedString(key, value, length);
}
STDMETHODIMP CameraActivate::GetBlobSize(REFGUID key, UINT32* size) { return attributes_->GetBlobSize(key, size); }
STDMETHODIMP CameraActivate::GetBlob(REFGUID key, UINT8* buffer, UINT32 size, UINT32* written) {
  return attributes_->GetBlob(key, buffer, size, written);
}
STDMETHODIMP CameraActivate::GetAllocatedBlob(REFGUID key, UINT8** buffer, UINT32* size) {
  return attributes_->GetAllocatedBlob(key, buffer, size);
}
STDMETHODIMP CameraActivate::GetUnknown(REFGUID key, REFIID iid, void** object) {
  return attributes_->GetUnknown(key, iid, object);
}
STDMETHODIMP CameraActivate::SetItem(REFGUID key, REFPROPVARIANT value) { return attributes_->SetItem(key, value); }
STDMETHODIMP CameraActivate::DeleteItem(REFGUID key) { return attributes_->DeleteItem(key); }
STDMETHODIMP CameraActivate::DeleteAllItems() { return attributes_->DeleteAllItems(); }
STDMETHODIMP CameraActivate::SetUINT32(REFGUID key, UINT32 value) { return attributes_->SetUINT32(key, value); }
STDMETHODIMP CameraActivate::SetUINT64(REFGUID key, UINT64 value) { return attributes_->SetUINT64(key, value); }
STDMETHODIMP CameraActivate::SetDouble(REFGUID key, double value) { return attributes_->SetDouble(key, value); }
STDMETHODIMP CameraActivate::SetGUID(REFGUID key, REFGUID value) { return attributes_->SetGUID(key, value); }
STDMETHODIMP CameraActivate::SetString(REFGUID key, LPCWSTR value) { return attributes_->SetString(key, value); }
STDMETHODIMP CameraActivate::SetBlob(REFGUID key, const UINT8* buffer, UINT32 size) {
  return attributes_->SetBlob(key, buffer, size);
}
STDMETHODIMP CameraActivate::SetUnknown(REFGUID key, IUnknown* object) { return attributes_->SetUnknown(key, object); }
STDMETHODIMP CameraActivate::LockStore() { return attributes_->LockStore(); }
STDMETHODIMP CameraActivate::UnlockStore() { return attributes_->UnlockStore(); }
STDMETHODIMP CameraActivate::GetCount(UINT32* count) { return attributes_->GetCount(count); }
STDMETHODIMP CameraActivate::GetItemByIndex(UINT32 index, GUID* key, PROPVARIANT* value) {
  return attributes_->GetItemByIndex(index, key, value);
}
STDMETHODIMP CameraActivate::CopyAllItems(IMFAttributes* destination) {
  return attributes_->CopyAllItems(destination);
}

}  // namespace vl::camera
