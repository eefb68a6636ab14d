// The library's entry points: the class factory of the camera source's class, and whether the
// library may be unloaded.
#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>

#include "camera/camera_activate.h"
#include "camera/com_support.h"
#include "common/camera_source_ids.h"

namespace vl::camera {

std::atomic<long>& liveObjects() {
  static std::atomic<long> count{0};
  return count;
}

namespace {

class ClassFactory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) {
      return E_POINTER;
    }
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // One static factory for the library's lifetime: LockServer keeps the library loaded instead.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) {
      return E_POINTER;
    }
    *object = nullptr;
    if (outer != nullptr) {
      return CLASS_E_NOAGGREGATION;
    }
    return guarded([&] { return CameraActivate::create()->QueryInterface(iid, object); });
  }

  STDMETHODIMP LockServer(BOOL lock) override {
    lock ? ++liveObjects() : --liveObjects();
    return S_OK;
  }
};

ClassFactory factory;

}  // namespace
}  // namespace vl::camera

extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (object == nullptr) {
    return E_POINTER;
  }
  *object = nullptr;
  if (clsid != vl::CameraSourceClsid) {
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return vl::camera::factory.QueryInterface(iid, object);
}

extern "C" HRESULT __stdcall DllCanUnloadNow() { return vl::camera::liveObjects() == 0 ? S_OK : S_FALSE; }
