/*
 * Works out one control's enabled flag and text from a snapshot of the flags, keeping no state of
 * its own. A broad rule for panel children comes first, the switch then overrides it for single
 * ids, and updating has the last word over both.
 */
#include "native/app/control_states.h"

#include "native/app/control_id.h"

namespace vl {

ControlLook controlLook(const ControlState& s, int controlId, bool inPanel) {
  ControlLook look;
  if (controlId == 0) {
    return look;
  }
  const bool idle = !s.connected && !s.busy;
  const bool recordingOnlyView = s.recordingOnly && !s.sampleRunning;
  // Ids 220 to 222 and the headers from 400 on are left out, so this rule does not lock them
  // during a session.
  if (inPanel && ((controlId >= 1 && controlId <= 219) || (controlId >= 223 && controlId <= 399))) {
    look.enabled = idle;
  }
  switch (controlId) {
    case ControlId::InstallApp:
      // Not while connected either: the install reads the panel back, which only an idle window does.
      look.enabled = idle && !s.recording && !s.installing;
      look.text = s.installing ? L"Installing…" : L"Install App on Steam Frame";
      break;
    case ControlId::Stream:
      look.text = s.connected ? L"End" : s.recordingOnly ? L"Connect" : L"Stream";
      // Busy blocks the button only before a connection; once connected it ends the session and
      // stays usable during a job.
      look.enabled = !s.disconnecting && !(s.busy && !s.connected);
      break;
    case ControlId::Record:
      look.text = s.recording ? L"Stop Recording" : L"Record";
      // A running recording can be stopped without a live frame. Starting one needs the stream and
      // either a live frame or the recording-only view, which shows none.
      look.enabled = s.connected && !s.busy && !s.disconnecting && !s.closing && !s.updating &&
                     (s.recording || (s.streaming && (s.live || recordingOnlyView)));
      break;
    case ControlId::Screenshot:
      look.enabled = s.connected && s.streaming && s.live && !recordingOnlyView && !s.disconnecting &&
                     !s.closing && !s.updating;
      break;
    case ControlId::GameAudio:
    case ControlId::Microphone:
    case ControlId::AudioQuality:
      look.enabled = idle && s.audio;
      break;
    case ControlId::Mix:
      look.enabled = idle && s.audio && s.game && s.microphone;
      break;
    case ControlId::VirtualWebcam:
      // Also while connected: the camera is meant to show the live picture.
      look.enabled = !s.cameraBusy;
      break;
    case ControlId::Address:
      look.enabled = idle && !s.usb;
      break;
    case ControlId::Connection:
      look.enabled = idle;
      break;
    case ControlId::RecordOnHeadset:
      look.enabled = idle && !s.recordingOnlyChecked;
      break;
    case ControlId::ShowLastCapture:
      look.enabled = s.captureSaved;
      break;
    case ControlId::AutoUpdates:
      look.enabled = s.updaterAvailable && !s.updating;
      break;
    default:
      break;
  }
  // Stays after the switch so that no case can enable a control again; a text set above is kept.
  if (s.updating) {
    look.enabled = false;
  }
  return look;
}

}  // namespace vl
