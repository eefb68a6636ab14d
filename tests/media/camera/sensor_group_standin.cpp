// Test-only mfsensorgroup.dll for the Wine prefix's system32 (Wine has no Frame Server).
// MFCreateVirtualCamera checks its arguments like the platform and returns a camera whose
// Start creates the registered media-source class by its id, gives its activate the camera's
// attributes (the mailbox path) and lists it as a capture device; Stop, Remove and Shutdown
// take it off the list and shut the source down. Every call is logged; one can be made to fail.
#include <windows.h>
// windows.h first.
#include <mfapi.h>
#include <mfidl.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "common/camera_source_ids.h"
#include "common/windows_gaps.h"
#include "media/camera/frame_server_standin.h"

using Microsoft::WRL::ComPtr;

namespace {

// Guards `started` and each camera's `activate_`, so that being listed and holding an activate
// change together.
std::mutex listMutex;
// Start hands over its reference with Detach, and takeOff gives it back with Release.
std::vector<IMFActivate*> started;  // one reference each

// Gives an empty string for an unset variable, an empty one and one too long for the buffer alike.
// For a value that does not fit, Windows returns the size it needs, which is 1024 or more here, so
// the longest value that gets through has 1023 characters.
std::wstring environment(const wchar_t* name) {
  wchar_t value[1024] = {};
  const DWORD size = GetEnvironmentVariableW(name, value, 1024);
  return size > 0 && size < 1024 ? std::wstring(value, size) : std::wstring();
}

// Opens, appends and closes for each line, so a test in the same process can read the log right
// after the call it checks. Without a log path nothing is written.
void logCall(const std::wstring& line) {
  const std::wstring path = environment(vl::test::kFrameServerLogEnv);
  if (path.empty()) {
    return;
  }
  if (FILE* log = _wfopen(path.c_str(), L"ab")) {
    // With a length of -1 the size counts the closing null: "Stop" gives 5, and the string is made
    // 4 long.
    const int size = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    // Gets the full size again, so the closing null lands on the string's own terminator, just
    // past its last character.
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, text.data(), size, nullptr, nullptr);
    std::fprintf(log, "%s\n", text.c_str());
    std::fclose(log);
  }
}

// The variable is read anew on each call and must match the whole name, so a test can choose
// another failing call between two starts.
bool forcedToFail(const wchar_t* call) { return environment(vl::test::kFrameServerFailEnv) == call; }

// A camera that keeps its attributes in a real Media Foundation store and forwards the
// IMFAttributes calls to it. Start copies that store to the source's activate, so attributes set
// after a successful Start do not reach the listed device.
class StandinCamera final : public IMFVirtualCamera {
 public:
  StandinCamera(const GUID& sourceClass, std::wstring friendlyName)
      : sourceClass_(sourceClass), friendlyName_(std::move(friendlyName)) {
    MFCreateAttributes(&attributes_, 4);
  }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // One pointer serves the three interfaces, because IMFVirtualCamera derives from
    // IMFAttributes, which derives from IUnknown.
    if (iid == IID_IUnknown || iid == IID_IMFAttributes || iid == __uuidof(IMFVirtualCamera)) {
      *out = static_cast<IMFVirtualCamera*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&references_); }
  STDMETHODIMP_(ULONG) Release() override {
    // Kept in a local, since the member is gone once the object has deleted itself.
    const ULONG left = InterlockedDecrement(&references_);
    if (left == 0) {
      // The list holds its own reference to the activate, which the destructor would not drop;
      // without this a released camera would stay listed.
      takeOff();
      delete this;
    }
    return left;
  }

  // IMFAttributes: the camera's own store.
  STDMETHODIMP GetItem(REFGUID k, PROPVARIANT* v) override { return attributes_->GetItem(k, v); }
  STDMETHODIMP GetItemType(REFGUID k, MF_ATTRIBUTE_TYPE* t) override { return attributes_->GetItemType(k, t); }
  STDMETHODIMP CompareItem(REFGUID k, REFPROPVARIANT v, BOOL* r) override { return attributes_->CompareItem(k, v, r); }
  STDMETHODIMP Compare(IMFAttributes* a, MF_ATTRIBUTES_MATCH_TYPE m, BOOL* r) override { return attributes_->Compare(a, m, r); }
  STDMETHODIMP GetUINT32(REFGUID k, UINT32* v) override { return attributes_->GetUINT32(k, v); }
  STDMETHODIMP GetUINT64(REFGUID k, UINT64* v) override { return attributes_->GetUINT64(k, v); }
  STDMETHODIMP GetDouble(REFGUID k, double* v) override { return attributes_->GetDouble(k, v); }
  STDMETHODIMP GetGUID(REFGUID k, GUID* v) override { return attributes_->GetGUID(k, v); }
  STDMETHODIMP GetStringLength(REFGUID k, UINT32* n) override { return attributes_->GetStringLength(k, n); }
  STDMETHODIMP GetString(REFGUID k, LPWSTR v, UINT32 n, UINT32* l) override { return attributes_->GetString(k, v, n, l); }
  STDMETHODIMP GetAllocatedString(REFGUID k, LPWSTR* v, UINT32* l) override { return attributes_->GetAllocatedString(k, v, l); }
  STDMETHODIMP GetBlobSize(REFGUID k, UINT32* n) override { return attributes_->GetBlobSize(k, n); }
  STDMETHODIMP GetBlob(REFGUID k, UINT8* b, UINT32 n, UINT32* l) override { return attributes_->GetBlob(k, b, n, l); }
  STDMETHODIMP GetAllocatedBlob(REFGUID k, UINT8** b, UINT32* n) override { return attributes_->GetAllocatedBlob(k, b, n); }
  STDMETHODIMP GetUnknown(REFGUID k, REFIID i, LPVOID* v) override { return attributes_->GetUnknown(k, i, v); }
  STDMETHODIMP SetItem(REFGUID k, REFPROPVARIANT v) override { return attributes_->SetItem(k, v); }
  STDMETHODIMP DeleteItem(REFGUID k) override { return attributes_->DeleteItem(k); }
  STDMETHODIMP DeleteAllItems() override { return attributes_->DeleteAllItems(); }
  STDMETHODIMP SetUINT32(REFGUID k, UINT32 v) override { return attributes_->SetUINT32(k, v); }
  STDMETHODIMP SetUINT64(REFGUID k, UINT64 v) override { return attributes_->SetUINT64(k, v); }
  STDMETHODIMP SetDouble(REFGUID k, double v) override { return attributes_->SetDouble(k, v); }
  STDMETHODIMP SetGUID(REFGUID k, REFGUID v) override { return attributes_->SetGUID(k, v); }
  // The one attribute call that is logged and can be made to fail. It logs first, so a forced
  // failure still leaves its line, and the store stays unchanged.
  STDMETHODIMP SetString(REFGUID k, LPCWSTR v) override {
    // A GUID in braces takes 38 characters and a null, 39 in all.
    wchar_t key[40] = {};
    StringFromGUID2(k, key, 40);
    logCall(std::wstring(L"SetString ") + key + L" " + (v != nullptr ? v : L"(null)"));
    if (forcedToFail(L"SetString")) return vl::test::kForcedFailure;
    return attributes_->SetString(k, v);
  }
  STDMETHODIMP SetBlob(REFGUID k, const UINT8* b, UINT32 n) override { return attributes_->SetBlob(k, b, n); }
  STDMETHODIMP SetUnknown(REFGUID k, IUnknown* v) override { return attributes_->SetUnknown(k, v); }
  STDMETHODIMP LockStore() override { return attributes_->LockStore(); }
  STDMETHODIMP UnlockStore() override { return attributes_->UnlockStore(); }
  STDMETHODIMP GetCount(UINT32* n) override { return attributes_->GetCount(n); }
  STDMETHODIMP GetItemByIndex(UINT32 i, GUID* k, PROPVARIANT* v) override { return attributes_->GetItemByIndex(i, k, v); }
  STDMETHODIMP CopyAllItems(IMFAttributes* to) override { return attributes_->CopyAllItems(to); }

  // IMFVirtualCamera
  STDMETHODIMP AddDeviceSourceInfo(LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP AddProperty(const DEVPROPKEY*, DEVPROPTYPE, const BYTE*, ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP AddRegistryEntry(LPCWSTR, LPCWSTR, DWORD, const BYTE*, ULONG) override { return E_NOTIMPL; }
  // Builds the activate in a local pointer and stores it only after the last step has succeeded.
  // On an earlier return the local releases it, and the camera is neither listed nor started.
  STDMETHODIMP Start(IMFAsyncCallback* callback) override {
    logCall(callback == nullptr ? L"Start" : L"Start with callback");
    // Comes before the class is created, so a test that forces this failure needs no loadable
    // media source.
    if (forcedToFail(L"Start")) return vl::test::kForcedFailure;
    std::lock_guard<std::mutex> lock(listMutex);
    // A second Start succeeds without listing the camera twice.
    if (activate_) return S_OK;
    ComPtr<IMFActivate> activate;
    // Loads the registered library into this process, so COM must already be running on the
    // calling thread.
    HRESULT hr = CoCreateInstance(sourceClass_, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&activate));
    if (FAILED(hr)) return hr;
    wchar_t id[40] = {};
    StringFromGUID2(sourceClass_, id, 40);
    // Built from the class id alone, so two cameras of one class share the same link.
    const std::wstring link = std::wstring(L"\\\\?\\VISTREL-TEST-CAMERA#") + id;
    // CopyAllItems clears the target first, so it has to run before the attributes set below.
    hr = attributes_->CopyAllItems(activate.Get());
    const std::wstring otherMailbox = environment(vl::test::kFrameServerMailboxEnv);
    // Replaces the path just copied, so a test can point the source at another mailbox than the
    // one the camera was given.
    if (SUCCEEDED(hr) && !otherMailbox.empty()) hr = activate->SetString(vl::CameraMailboxPath, otherMailbox.c_str());
    if (SUCCEEDED(hr)) hr = activate->SetString(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, friendlyName_.c_str());
    if (SUCCEEDED(hr)) hr = activate->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID);
    if (SUCCEEDED(hr)) hr = activate->SetString(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK, link.c_str());
    if (FAILED(hr)) return hr;
    // Takes a second reference for the camera; Detach then passes the local's own one to the list
    // without changing the count.
    activate_ = activate;
    started.push_back(activate.Detach());
    return S_OK;
  }
  // Stop, Remove and Shutdown differ only in their log line. The first of them after a Start does
  // the work, and the others find nothing left to take off.
  STDMETHODIMP Stop() override {
    logCall(L"Stop");
    takeOff();
    return S_OK;
  }
  STDMETHODIMP Remove() override {
    logCall(L"Remove");
    takeOff();
    return S_OK;
  }
  STDMETHODIMP GetMediaSource(IMFMediaSource**) override { return E_NOTIMPL; }
  STDMETHODIMP SendCameraProperty(REFGUID, ULONG, ULONG, void*, ULONG, void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP CreateSyncEvent(REFGUID, ULONG, ULONG, HANDLE, IMFCameraSyncObject**) override { return E_NOTIMPL; }
  STDMETHODIMP CreateSyncSemaphore(REFGUID, ULONG, ULONG, HANDLE, LONG, IMFCameraSyncObject**) override { return E_NOTIMPL; }
  STDMETHODIMP Shutdown() override {
    logCall(L"Shutdown");
    takeOff();
    return S_OK;
  }

 private:
  // Off the device list, and its source shut down.
  void takeOff() {
    // Keeps the activate alive after the list's reference is released, for the shutdown at the
    // end.
    ComPtr<IMFActivate> activate;
    {
      std::lock_guard<std::mutex> lock(listMutex);
      if (!activate_) return;
      // The move empties the member, which makes later calls return early and lets Start run
      // again.
      activate = std::move(activate_);
      auto it = std::find(started.begin(), started.end(), activate.Get());
      if (it != started.end()) {
        (*it)->Release();
        started.erase(it);
      }
    }
    // Runs after the lock is released, so the source's shutdown does not hold up the list, and a
    // call from it back into this library would not block on the mutex.
    activate->ShutdownObject();
  }

  // Starts at one for the creator; MFCreateVirtualCamera passes that reference to its caller.
  LONG references_ = 1;
  GUID sourceClass_;
  std::wstring friendlyName_;
  ComPtr<IMFAttributes> attributes_;
  ComPtr<IMFActivate> activate_;  // set between Start and the first Stop, Remove or Shutdown
};

}  // namespace

// Logs, checks the arguments, then applies a forced failure. Once the out pointer is known to be
// usable it is set to null, so the failures after that leave no camera in it.
extern "C" HRESULT WINAPI MFCreateVirtualCamera(__MFVirtualCameraType type,
                                                __MFVirtualCameraLifetime lifetime,
                                                __MFVirtualCameraAccess access,
                                                LPCWSTR friendlyName, LPCWSTR sourceId,
                                                const GUID* categories, ULONG categoryCount,
                                                IMFVirtualCamera** camera) {
  // Written before the checks, so refused calls show up too. The three enum values appear as plain
  // numbers.
  logCall(std::wstring(L"MFCreateVirtualCamera ") + std::to_wstring(type) + L" " +
          std::to_wstring(lifetime) + L" " + std::to_wstring(access) + L" " +
          (friendlyName != nullptr ? friendlyName : L"(null)") + L" " +
          (sourceId != nullptr ? sourceId : L"(null)") + L" " + std::to_wstring(categoryCount));
  if (camera == nullptr) return E_POINTER;
  *camera = nullptr;
  GUID sourceClass = {};
  // Values beyond the last known lifetime or access are refused, and so is a source id that does
  // not parse as a GUID. Categories must come as a pair: a count above zero with an array, or zero
  // with null.
  if (type != MFVirtualCameraType_SoftwareCameraSource || lifetime > MFVirtualCameraLifetime_System ||
      access > MFVirtualCameraAccess_AllUsers || friendlyName == nullptr || *friendlyName == 0 ||
      sourceId == nullptr || FAILED(CLSIDFromString(sourceId, &sourceClass)) ||
      (categoryCount > 0) != (categories != nullptr)) {
    return E_INVALIDARG;
  }
  if (forcedToFail(L"MFCreateVirtualCamera")) return vl::test::kForcedFailure;
  *camera = new StandinCamera(sourceClass, friendlyName);
  return S_OK;
}

// Gives the caller its own array and one reference to each device; the caller releases the devices
// and frees the array with CoTaskMemFree. With no camera started it returns S_OK, a null array and
// a count of zero.
extern "C" HRESULT WINAPI StandinStartedCameras(IMFActivate*** devices, UINT32* count) {
  std::lock_guard<std::mutex> lock(listMutex);
  *devices = nullptr;
  *count = 0;
  if (started.empty()) return S_OK;
  auto* list = static_cast<IMFActivate**>(CoTaskMemAlloc(sizeof(IMFActivate*) * started.size()));
  if (list == nullptr) return E_OUTOFMEMORY;
  for (std::size_t i = 0; i < started.size(); ++i) {
    list[i] = started[i];
    // Taken under the lock, so a camera being stopped at the same time cannot drop the last
    // reference first.
    list[i]->AddRef();
  }
  *devices = list;
  *count = static_cast<UINT32>(started.size());
  return S_OK;
}

// Returning FALSE on process attach makes LoadLibrary fail, which is how a test plays a system
// without the library. The variable counts only at load time; changing it later does not unload a
// library already in use.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    return environment(vl::test::kFrameServerEnv) == L"1" ? TRUE : FALSE;
  }
  return TRUE;
}
