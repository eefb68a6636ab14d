#include "native/app/shutdown_block.h"

#include <gtest/gtest.h>

#include <string>

namespace vl {
namespace {

TEST(ShutdownBlockReason, Table) {
  struct Case {
    ShutdownWork work;
    std::wstring reason;
  };
  const std::wstring local = L"Finishing a recording…";
  const std::wstring headset = L"Finishing a recording on the headset…";
  const std::wstring saving = L"Saving a capture…";
  const std::wstring screenshot = L"Saving a screenshot…";
  const std::wstring camera = L"Starting the virtual camera…";
  const Case cases[] = {
      {{}, L""},
      {{.recording = true}, local},
      // A screenshot beside a recording: the recording is what Windows waits for.
      {{.recording = true, .runningTasks = 1}, local},
      {{.recording = true, .recordingOnHeadset = true}, headset},
      // Its start or its stop sent and not answered.
      {{.recordingOnHeadset = true, .headsetRequestPending = true, .busy = true}, headset},
      {{.installing = true, .busy = true, .runningTasks = 1}, L"Installing Vistrel on the headset…"},
      // A local recording being finalised, or a download.
      {{.busy = true, .runningTasks = 1}, saving},
      {{.recordingOnHeadset = true, .busy = true, .runningTasks = 1}, saving},
      // Busy whose task has finished: only its event is still to come.
      {{.busy = true}, L""},
      {{.runningTasks = 1}, screenshot},
      {{.cameraBusy = true, .runningTasks = 1}, camera},
      {{.cameraBusy = true, .runningTasks = 2}, screenshot},
      // The camera's task done, its result not yet handled.
      {{.cameraBusy = true}, L""},
      // The latest recording was on the headset but none runs now.
      {{.recordingOnHeadset = true}, L""},
  };
  for (const Case& c : cases) {
    const ShutdownWork& w = c.work;
    EXPECT_EQ(std::wstring(shutdownBlockReason(w)), c.reason)
        << "recording " << w.recording << " on headset " << w.recordingOnHeadset << " pending "
        << w.headsetRequestPending << " installing " << w.installing << " busy " << w.busy << " camera "
        << w.cameraBusy << " tasks " << w.runningTasks;
  }
}

}  // namespace
}  // namespace vl
