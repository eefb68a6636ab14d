// The end of a session's local recording: the owner may stop the same recording at any moment,
// so the session stops it once and reports only what that call finished.
#pragma once

#include <functional>
#include <string>

namespace vl {

// Calls `stopRecording` (the final path in UTF-8, empty when no recording was running) once
// and emits FileSaved with that path unless it is empty. What `stopRecording` throws escapes.
void finishLocalRecording(const std::function<std::string()>& stopRecording,
                          const std::function<void(int type, std::string text)>& emit);

}  // namespace vl
