// Whole camera sessions in a process of their own, as the camera service runs them for as long
// as Windows runs: once everything is shut down and released, nothing of the library lives on.
#include <gtest/gtest.h>
#include <windows.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>

#include <string>

#include "camera/camera_reader.h"
#include "camera/test_mailbox.h"
#include "common/camera_source_ids.h"
#include "common/windows_gaps.h"
#include "launcher/exe_folder.h"
#include "launcher/program_run.h"

using Microsoft::WRL::ComPtr;

namespace vl::test {
namespace {

std::wstring cameraLibrary() { return programDir() + L"Vistrel.Camera.dll"; }

HRESULT canUnloadNow() {
  HMODULE library = GetModuleHandleW(cameraLibrary().c_str());
  if (library == nullptr) return E_FAIL;
  using CanUnload = HRESULT(__stdcall*)();
  auto call = reinterpret_cast<CanUnload>(reinterpret_cast<void*>(GetProcAddress(library, "DllCanUnloadNow")));
  return call == nullptr ? E_FAIL : call();
}

// The next event of `generator` of the given type, skipping others.
ComPtr<IMFMediaEvent> nextEvent(IMFMediaEventGenerator* generator, MediaEventType wanted) {
  for (int i = 0; i < 20; ++i) {
    ComPtr<IMFMediaEvent> event;
    if (FAILED(generator->GetEvent(0, &event))) return {};
    MediaEventType type = MEUnknown;
    event->GetType(&type);
    if (type == wanted) return event;
  }
  return {};
}

struct StateCase {
  MF_STREAM_STATE state;
  HRESULT answer;
  MF_STREAM_STATE after;  // what GetStreamState reads afterwards
};

// Activate, Start, three samples, Shutdown, ShutdownObject, everything released; on the way,
// the stream is offered every state in `states` and must answer as the row says.
void runSession(const TestMailbox& mailbox, const std::vector<StateCase>& states) {
  ComPtr<IMFActivate> activate = cameraActivate(cameraLibrary());
  ASSERT_EQ(activate->SetString(CameraMailboxPath, mailbox.path().c_str()), S_OK);
  ComPtr<IMFMediaSource> source;
  ASSERT_EQ(activate->ActivateObject(IID_PPV_ARGS(&source)), S_OK);
  ComPtr<IMFPresentationDescriptor> presentation;
  ASSERT_EQ(source->CreatePresentationDescriptor(&presentation), S_OK);
  PROPVARIANT start;
  PropVariantInit(&start);
  ASSERT_EQ(source->Start(presentation.Get(), nullptr, &start), S_OK);

  ComPtr<IMFMediaEvent> newStream = nextEvent(source.Get(), MENewStream);
  ASSERT_TRUE(newStream);
  PROPVARIANT value;
  PropVariantInit(&value);
  ASSERT_EQ(newStream->GetValue(&value), S_OK);
  ASSERT_EQ(value.vt, VT_UNKNOWN);
  ComPtr<IMFMediaStream2> stream;
  const HRESULT asStream = value.punkVal->QueryInterface(IID_PPV_ARGS(&stream));
  PropVariantClear(&value);
  ASSERT_EQ(asStream, S_OK);
  ASSERT_TRUE(nextEvent(stream.Get(), MEStreamStarted));

  for (const StateCase& row : states) {
    EXPECT_EQ(stream->SetStreamState(row.state), row.answer) << "state " << row.state;
    MF_STREAM_STATE now = MF_STREAM_STATE_STOPPED;
    ASSERT_EQ(stream->GetStreamState(&now), S_OK);
    EXPECT_EQ(now, row.after) << "after state " << row.state;
  }

  for (int sample = 0; sample < 3; ++sample) {
    ASSERT_EQ(stream->RequestSample(nullptr), S_OK) << "sample " << sample;
    ComPtr<IMFMediaEvent> delivered = nextEvent(stream.Get(), MEMediaSample);
    ASSERT_TRUE(delivered) << "sample " << sample;
    HRESULT status = E_FAIL;
    delivered->GetStatus(&status);
    EXPECT_EQ(status, S_OK);
  }

  EXPECT_EQ(source->Shutdown(), S_OK);
  EXPECT_EQ(activate->ShutdownObject(), S_OK);
}

TEST(CameraLifetime, NothingLivesOnAfterSessionsAndTheirRelease) {
  startMediaFoundation();
  TestMailbox mailbox(exeFolder());
  ASSERT_TRUE(mailbox.publish(patternPicture(1), 1));
  const std::vector<StateCase> states = {
      {MF_STREAM_STATE_PAUSED, MF_E_INVALID_STATE_TRANSITION, MF_STREAM_STATE_RUNNING},
      {static_cast<MF_STREAM_STATE>(7), E_INVALIDARG, MF_STREAM_STATE_RUNNING},
      {static_cast<MF_STREAM_STATE>(-1), E_INVALIDARG, MF_STREAM_STATE_RUNNING},
      {MF_STREAM_STATE_STOPPED, S_OK, MF_STREAM_STATE_STOPPED},
      {static_cast<MF_STREAM_STATE>(3), E_INVALIDARG, MF_STREAM_STATE_STOPPED},
      {MF_STREAM_STATE_RUNNING, S_OK, MF_STREAM_STATE_RUNNING},
  };
  for (int session = 0; session < 3; ++session) {
    runSession(mailbox, states);
    if (HasFatalFailure()) return;
    EXPECT_EQ(canUnloadNow(), S_OK) << "objects of session " << session << " are still alive";
  }
}

}  // namespace
}  // namespace vl::test
