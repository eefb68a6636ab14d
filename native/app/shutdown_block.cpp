#include "native/app/shutdown_block.h"

namespace vl {

std::wstring_view shutdownBlockReason(const ShutdownWork& work) {
  if (work.recording && !work.recordingOnHeadset) return L"Finishing a recording…";
  if (work.recording || work.headsetRequestPending) return L"Finishing a recording on the headset…";
  if (work.installing) return L"Installing Vistrel on the headset…";
  // Busy with a task and none of the cases above: a local recording being finalised or a
  // download (or, for a moment, the captures list or trusting this PC). Busy without a running
  // task has finished; only its event is still to come.
  if (work.busy && work.runningTasks > 0) return L"Saving a capture…";
  // The only tasks that run without busy: screenshots and the camera start.
  if (work.runningTasks > (work.cameraBusy ? 1 : 0)) return L"Saving a screenshot…";
  if (work.runningTasks > 0) return L"Starting the virtual camera…";
  return {};
}

}  // namespace vl
