/*
 * Lets the stop callback return before anything is emitted, then moves its path into the event
 * without a copy.
 */
#include "native/session/recording_finish.h"

#include <utility>

#include "native/session/event.h"

namespace vl {

void finishLocalRecording(const std::function<std::string()>& stopRecording,
                          const std::function<void(int type, std::string text)>& emit) {
  std::string path = stopRecording();
  if (!path.empty()) emit(FileSaved, std::move(path));
}

}  // namespace vl
