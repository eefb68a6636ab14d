// The recording half of vl::Media: a Media Foundation sink writer that encodes the decoded
// frames as H.264 and passes the stream's AAC frames through.
#include <mfapi.h>

#include <stdexcept>
#include <string>

#include "native/link/names.h"
#include "native/link/text.h"
#include "native/media/aac_config.h"
#include "native/media/frame_fit.h"
#include "native/media/media.h"
#include "native/media/recording_clock.h"

using Microsoft::WRL::ComPtr;

namespace vl {

namespace {

// Media Foundation keeps a size or ratio in one 64-bit value, width or numerator in the upper
// half: 1280 by 720 becomes 1280 << 32 | 720. The cast precedes the shift because shifting a
// 32-bit value by 32 is undefined.
constexpr UINT64 packPair(std::uint32_t high, std::uint32_t low) {
  return static_cast<UINT64>(high) << 32 | low;
}

ComPtr<IMFMediaType> newMediaType(const char* step) {
  ComPtr<IMFMediaType> type;
  checkHr(MFCreateMediaType(&type), step);
  return type;
}

}  // namespace

// Builds the sink writer in a local and stores it in the field only after BeginWriting succeeds,
// so a throw on the way leaves writer null and no recording active.
void Media::startRecording(const std::filesystem::path& destination, bool withAudio) {
  std::lock_guard<std::mutex> lock(mutex);
  if (writer) {
    throw std::runtime_error("A recording is already active");
  }
  if (!frameHeld) {
    throw std::runtime_error("Wait for live video before recording");
  }
  // The AAC track is described by the last packet's sample rate and channels, so one must have
  // arrived before the start.
  if (withAudio && !lastAudio) {
    throw std::runtime_error("Waiting for headset audio. Try again after audio arrives.");
  }
  finalPath = destination;
  // For clip.mp4 this gives clip.GUID.partial.mp4, with a fresh GUID, in the same folder. The
  // final move has no MOVEFILE_COPY_ALLOWED and would fail across volumes; the .mp4 ending tells
  // the sink writer which container to create.
  std::filesystem::path partialName = destination.stem();
  partialName += ".";
  partialName += newGuidString();
  partialName += ".partial.mp4";
  partialPath = destination.parent_path() / partialName;

  ComPtr<IMFAttributes> attributes;
  // The attributes only tune the writer: if they cannot be created, a null pointer is passed and
  // the defaults apply. Throttling is off because WriteSample could otherwise block its caller,
  // which holds the mutex.
  MFCreateAttributes(&attributes, 2);
  if (attributes) {
    attributes->SetUINT32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, 1);
    attributes->SetUINT32(MF_SINK_WRITER_DISABLE_THROTTLING, 1);
  }
  ComPtr<IMFSinkWriter> newWriter;
  checkHr(MFCreateSinkWriterFromURL(partialPath.c_str(), nullptr, attributes.Get(), &newWriter),
          "Create MP4 recording");

  ComPtr<IMFMediaType> videoType = newMediaType("Add recording video track");
  videoType->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  videoType->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_H264);
  videoType->SetUINT32(MF_MT_AVG_BITRATE, recordingBitrate(width, height, fps));
  videoType->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
  videoType->SetUINT64(MF_MT_FRAME_SIZE, packPair(width, height));
  videoType->SetUINT64(MF_MT_FRAME_RATE, packPair(static_cast<std::uint32_t>(fps), 1));
  videoType->SetUINT64(MF_MT_PIXEL_ASPECT_RATIO, packPair(1, 1));
  DWORD newVideoStream = 0;
  checkHr(newWriter->AddStream(videoType.Get(), &newVideoStream), "Add recording video track");
  videoStream = newVideoStream;

  ComPtr<IMFMediaType> videoInput = newMediaType("Configure recording encoder");
  videoType->CopyAllItems(videoInput.Get());
  videoInput->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB32);
  // A positive stride marks the rows as top-down, the order in which the frames hold them; without
  // it RGB32 may be read as bottom-up. A width of 1280 gives 5120 bytes.
  videoInput->SetUINT32(MF_MT_DEFAULT_STRIDE, width * 4);
  checkHr(newWriter->SetInputMediaType(videoStream, videoInput.Get(), nullptr),
          "Configure recording encoder");

  recordAudio = withAudio;
  if (withAudio) {
    const AudioPacket& audio = *lastAudio;
    ComPtr<IMFMediaType> audioType = newMediaType("Add AAC track");
    audioType->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    audioType->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_AAC);
    audioType->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, static_cast<UINT32>(audio.channels));
    audioType->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, static_cast<UINT32>(audio.sampleRate));
    audioType->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
    audioType->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, audio.sampleRate == 24000 ? 8000 : 24000);
    // Payload type 0 is raw AAC without ADTS headers, so the decoder setup has to come from
    // MF_MT_USER_DATA below.
    audioType->SetUINT32(MF_MT_AAC_PAYLOAD_TYPE, 0);
    audioType->SetUINT32(MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION, 0x29);
    const auto userData = aacUserData(audio.sampleRateIndex, audio.channels);
    audioType->SetBlob(MF_MT_USER_DATA, userData.data(), static_cast<UINT32>(userData.size()));
    DWORD newAudioStream = 0;
    checkHr(newWriter->AddStream(audioType.Get(), &newAudioStream), "Add AAC track");
    audioStream = newAudioStream;
    // With the input type equal to the track's type, the writer inserts no encoder and stores the
    // AAC frames as they come.
    checkHr(newWriter->SetInputMediaType(audioStream, audioType.Get(), nullptr),
            "Configure AAC passthrough");
  }
  checkHr(newWriter->BeginWriting(), "Start MP4 recording");

  writer = newWriter;
  recordingActive = true;
  // -1 means nothing written yet; the first video frame then sets the origin that audio times are
  // worked out from as well.
  firstVideoTime = -1;
  lastVideoTime = -1;
  lastAudioTime = -1;
  recordWidth = width;
  recordHeight = height;
}

// The caller must hold the mutex and have a writer set. A failed write throws and leaves
// lastVideoTime at the last frame that went in.
void Media::writeVideoFrame(const FrameSnapshot& frame) {
  if (firstVideoTime < 0) {
    firstVideoTime = frame.time;
  }
  const std::int64_t time = nextVideoTime(frame.time, firstVideoTime, lastVideoTime);
  const std::int64_t duration = videoSampleDuration(fps);
  ComPtr<IMFSample> sample;
  if (static_cast<std::uint32_t>(frame.width) == recordWidth &&
      static_cast<std::uint32_t>(frame.height) == recordHeight) {
    sample = makeSample(frame.bgra.data(), frame.bgra.size(), time, duration);
  } else {
    // The track's size and stride were fixed at the start; a new picture size goes in fitted.
    const std::vector<std::uint8_t> fitted = fitFrame(frame, recordWidth, recordHeight);
    sample = makeSample(fitted.data(), fitted.size(), time, duration);
  }
  checkHr(writer->WriteSample(videoStream, sample.Get()), "Write recording video");
  lastVideoTime = time;
}

void Media::writeAudio(const AudioPacket& packet) {
  std::lock_guard<std::mutex> lock(mutex);
  // Stored even when nothing is being recorded, because startRecording builds the audio track from
  // it.
  lastAudio = packet;
  if (!writer || !recordAudio || packet.sampleRate <= 0) {
    return;
  }
  const auto time = audioRecordingTime(packet.pts, firstVideoTime, lastAudioTime);
  if (!time) {
    return;
  }
  try {
    ComPtr<IMFSample> sample =
        makeSample(packet.data.data(), packet.data.size(), *time, aacFrameDuration(packet.sampleRate));
    checkHr(writer->WriteSample(audioStream, sample.Get()), "Write recording audio");
  } catch (const std::exception& error) {
    // Ends the recording here, so a failed write does not reach the caller as an exception.
    abandonRecording(error.what());
    return;
  }
  lastAudioTime = *time;
}

std::filesystem::path Media::stopRecording() {
  std::lock_guard<std::mutex> lock(mutex);
  if (!writer) {
    return {};
  }
  return finishWriter();
}

// A full disk or a failing writer must not end the stream: only the recording goes, kept as far
// as the writer can still finish it, and the owner tells the user.
void Media::abandonRecording(const std::string& writeError) {
  std::string message = "Recording stopped: " + writeError + ". ";
  try {
    // The name alone: the user chose the folder, and the status line has room for two lines.
    const std::filesystem::path saved = finishWriter();
    message += "What was recorded until then is saved as " + toUtf8(saved.filename().wstring());
  } catch (const std::exception& error) {
    message += error.what();
  }
  // finishWriter has cleared writer on both paths, so isRecording already answers false when the
  // owner hears of it.
  if (onRecordingFailed) {
    onRecordingFailed(message);
  }
}

// Needs the mutex held and a non-null writer, which is used unchecked.
std::filesystem::path Media::finishWriter() {
  // Out of the field first: the object no longer counts as recording whatever happens next.
  ComPtr<IMFSinkWriter> finishing = std::move(writer);
  writer = nullptr;
  recordingActive = false;
  const HRESULT hr = finishing->Finalize();
  // The writer is released before the move, since a file it still held open could not be renamed.
  finishing.Reset();
  const std::string partial = toUtf8(partialPath.wstring());
  checkHr(hr, ("Finalize recording; recovery file: " + partial).c_str());
  // Replaces an existing file at finalPath. On failure the partial file stays where it is and the
  // message names it.
  if (!MoveFileExW(partialPath.c_str(), finalPath.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw std::runtime_error("Could not move finished recording. Recover it at " + partial);
  }
  return finalPath;
}

}  // namespace vl
