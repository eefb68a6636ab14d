// Whether a file on disk carries a valid Authenticode signature of this program's publisher.
#pragma once

#include <string>

namespace vl {

// True only when WinVerifyTrust accepts the file's signature and the leaf certificate of its
// first signer shows exactly the build's publisher name (vl::build::kPublisherName; compared
// case-sensitively as a whole). Never throws, shows no user interface, and always releases the
// verification state.
bool verifyPublisherSignature(const std::wstring& path);

}  // namespace vl
