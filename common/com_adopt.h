// Taking ownership of a COM reference that is already counted: a new object (its count starts
// at 1) or a pointer a callee handed out with its reference. ComPtr::Attach is no use for this:
// mingw-w64's adds a reference of its own (Microsoft's does not), which would keep the object
// alive for good.
#pragma once

#include <wrl/client.h>

namespace vl {

// `counted` (may be null) becomes the holder's reference, without AddRef.
template <typename T>
Microsoft::WRL::ComPtr<T> adoptCom(T* counted) noexcept {
  Microsoft::WRL::ComPtr<T> holder;
  *holder.ReleaseAndGetAddressOf() = counted;
  return holder;
}

}  // namespace vl
