// What the library's COM objects share: the count of live objects that DllCanUnloadNow reads,
// and a guard that turns exceptions into HRESULTs, so none crosses a COM call.
#pragma once

#include <windows.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace vl::camera {

// Objects and server locks alive in this library.
std::atomic<long>& liveObjects();

// A base for every COM object of the library: counts it in liveObjects().
class LiveObject {
 public:
  LiveObject() { ++liveObjects(); }
  LiveObject(const LiveObject&) = delete;
  LiveObject& operator=(const LiveObject&) = delete;
  ~LiveObject() { --liveObjects(); }
};

// A failed HRESULT on its way to the COM caller.
class HrFailure : public std::runtime_error {
 public:
  explicit HrFailure(HRESULT hr) : std::runtime_error("HRESULT " + std::to_string(hr)), hr_(hr) {}
  HRESULT hr() const { return hr_; }

 private:
  HRESULT hr_;
};

inline void check(HRESULT hr) {
  if (FAILED(hr)) {
    throw HrFailure(hr);
  }
}

// Runs `body` (returning void or HRESULT) and answers what a COM caller gets back.
template <typename Body>
HRESULT guarded(Body&& body) noexcept {
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      return S_OK;
    } else {
      return body();
    }
  } catch (const HrFailure& failure) {
    return failure.hr();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace vl::camera
