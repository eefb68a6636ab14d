#include "native/app/recording_rules.h"

namespace vl {

ConnectStep connectStep(const ConnectState& s) {
  if (s.disconnecting || s.closing || s.updating) return ConnectStep::Nothing;
  if (s.connected) return ConnectStep::End;  // End is allowed while busy
  return s.busy ? ConnectStep::Nothing : ConnectStep::Start;
}

RecordStep recordStep(const RecordState& s) {
  if (s.busy) return RecordStep::Nothing;
  if (s.recording) return RecordStep::Stop;
  return s.connected && s.streaming ? RecordStep::Start : RecordStep::Nothing;
}

AfterSaveDialog afterSaveDialog(const RecordState& s) {
  // Checked first: a recording or a finalisation that began meanwhile keeps busy as its own,
  // and a thrown message would have the handler clear it.
  if (s.recording || s.busy || s.closing) return AfterSaveDialog::Nothing;
  if (!s.connected || !s.streaming || s.disconnecting) return AfterSaveDialog::ConnectionEnded;
  return AfterSaveDialog::Start;
}

bool recordsOnHeadset(bool sampleVideo, const Settings& settings) {
  return !sampleVideo && (settings.headset || settings.recordingOnly);
}

bool recordsAudio(bool sampleVideo, const Settings& settings) {
  return !sampleVideo && settings.audio && (settings.game || settings.microphone);
}

}  // namespace vl
