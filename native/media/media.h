// Decoding of one H.264 stream with the Media Foundation decoder, the latest frame as BGRA,
// and MP4 recording of the decoded frames with the stream's AAC audio.
#pragma once

#include <windows.h>
#include <mfidl.h>
#include <mfobjects.h>
#include <mfreadwrite.h>
#include <mftransform.h>
#include <wrl/client.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "native/media/audio_packet.h"
#include "native/media/frame_snapshot.h"

namespace vl {

// A new sample holding a copy of the bytes, with the given time and duration (100 ns).
Microsoft::WRL::ComPtr<IMFSample> makeSample(const std::uint8_t* data, std::size_t size,
                                             std::int64_t time, std::int64_t duration);

// One stream's decoder, latest frame and recorder. Decoding and recording hold one mutex for
// their whole duration; onFrame and onRecordingFailed run on the decoding thread with that mutex
// held, so they must not call back into the same object. hasFrame, isRecording and snapshot
// never wait for a decode or for the end of a recording: the window calls them on every tick
// and paint. COM must be initialised on every calling thread.
class Media {
 public:
  // fps: the nominal frame rate (> 0), the duration of every video sample.
  explicit Media(std::int32_t fps);
  // Uses `decoder` in place of the Windows H.264 decoder (configured the same way); for tests
  // that script the decoder's answers.
  Media(std::int32_t fps, Microsoft::WRL::ComPtr<IMFTransform> decoder);
  ~Media();
  Media(const Media&) = delete;
  Media& operator=(const Media&) = delete;

  // One access unit (Annex B) with its time in 100 ns (negative: none). Units are dropped until
  // one holds an IDR slice. Throws on a decoder failure.
  void decode(const std::vector<std::uint8_t>& accessUnit, std::int64_t pts);
  // Drops the decoder's state and waits for the next key frame.
  void resync();
  // End of stream: collects the frames still inside the decoder.
  void finishInput();
  bool hasFrame() const;
  bool isRecording() const;
  // A copy of the latest frame; no pixels before the first frame.
  FrameSnapshot snapshot() const;

  // Starts recording to `finalPath` (through a temporary file beside it), with the stream's
  // AAC audio when withAudio. Throws std::runtime_error with a message for the user.
  void startRecording(const std::filesystem::path& finalPath, bool withAudio);
  // Finishes the recording and returns its final path; an empty path when none was active.
  std::filesystem::path stopRecording();
  // Remembers the packet and writes it to a recording with audio once video is in it.
  void writeAudio(const AudioPacket& packet);

 private:
  void configureDecoder();
  void drain();
  void selectOutputType();
  void handleDecodedSample(IMFSample* sample);
  void writeVideoFrame(const FrameSnapshot& frame);
  // Takes the writer out, finalises and moves the file; the final path. Throws as stopRecording.
  std::filesystem::path finishWriter();
  void abandonRecording(const std::string& writeError);

  Microsoft::WRL::ComPtr<IMFTransform> decoder;
  Microsoft::WRL::ComPtr<IMFMediaType> outputType;
  Microsoft::WRL::ComPtr<IMFSinkWriter> writer;
  DWORD videoStream = 0;
  DWORD audioStream = 0;
  bool waitingForKeyframe = true;
  bool recordAudio = false;
  std::int32_t fps;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t codedWidth = 0;
  std::uint32_t codedHeight = 0;
  std::int32_t cropX = 0;
  std::int32_t cropY = 0;
  std::int32_t stride = 0;
  std::optional<std::uint32_t> yuvMatrix;  // MF_MT_YUV_MATRIX of the output type, when present
  std::int64_t firstVideoTime = -1;
  std::int64_t lastVideoTime = -1;
  std::int64_t lastAudioTime = -1;
  std::optional<AudioPacket> lastAudio;
  std::filesystem::path finalPath;
  std::filesystem::path partialPath;
  // Picture size of the running recording's video track; frames of another size (after a
  // stream change) are fitted into it.
  std::uint32_t recordWidth = 0;
  std::uint32_t recordHeight = 0;
  std::mutex mutex;  // the decoder and the recorder: every field above
  std::atomic<bool> recordingActive{false};  // mirrors writer != nullptr for isRecording
  // The latest frame, immutable once converted and swapped in whole under its own small lock,
  // so readers copy it without waiting for the decoder.
  mutable std::mutex frameMutex;
  std::shared_ptr<const FrameSnapshot> latest;
  std::atomic<bool> frameHeld{false};

 public:
  // Set once by the owner before decoding starts; called after every decoded frame.
  std::function<void()> onFrame;
  // Set once by the owner before decoding starts. A failed write of a recording's video or
  // audio ends that recording only (finalised and moved as stopRecording does, as far as that
  // still works; decoding and the latest frame go on), and this is called with the complete
  // message for the user (UTF-8).
  std::function<void(const std::string& message)> onRecordingFailed;
};

}  // namespace vl
