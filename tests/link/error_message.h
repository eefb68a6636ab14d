// What a call that should fail reports: the message of the std::runtime_error it throws, or ""
// when it returns. Any other exception goes on to fail the test.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace vl::test {

inline std::string errorMessage(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

}  // namespace vl::test
