// The reason the window gives Windows for holding up a logoff, restart or shutdown: the work
// that the end of the session still has to finish.
#pragma once

#include <string_view>

namespace vl {

// The App's flags that tell what still runs.
struct ShutdownWork {
  bool recording = false;           // a local or headset recording runs
  bool recordingOnHeadset = false;  // the latest recording started is a headset recording
  bool headsetRequestPending = false;  // a headset recording's start or stop is not answered yet
  bool installing = false;
  bool busy = false;
  bool cameraBusy = false;  // the camera-start task runs
  int runningTasks = 0;     // background tasks not yet finished
};

// Empty when nothing needs to be finished.
std::wstring_view shutdownBlockReason(const ShutdownWork& work);

}  // namespace vl
