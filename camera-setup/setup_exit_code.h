// The camera-source setup program's exit codes: its caller reads nothing else. 1 is never used.
#pragma once

namespace vl::setup {

enum ExitCode : int {
  kInstalled = 0,
  kSourceUnreadable = 2,
  kSourceNotSigned = 3,
  kNoProgramFiles = 4,
  kUnsafeInstallPath = 5,  // a reparse point on the install path, or no GUID for the folder
  kCopyFailed = 6,
  kCopyNotSigned = 7,
  kKeyFailed = 8,
  kValueFailed = 9,
  kFailed = 10,  // any exception, for example an install folder that cannot be created
};

}  // namespace vl::setup
