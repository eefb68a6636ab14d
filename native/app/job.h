// The jobs whose events reach the window. An event changes only its own job's state: one job's
// failure never ends another's recording, request or hold on busy.
#pragma once

namespace vl {

enum class Job : int {
  Session = 0,      // the headset session or the sample video, with their recordings and requests
  FinishRecording,  // finalising a local recording
  Download,         // a verified download of a capture
  CapturesList,     // reading the list of captures on the headset
  Trust,            // letting the headset trust this PC
  Install,          // installing the headset app
  Screenshot,       // saving a screenshot; runs beside everything and holds nothing
  Camera,           // starting the virtual camera; its result has a message of its own
};

}  // namespace vl
