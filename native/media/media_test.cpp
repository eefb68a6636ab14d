/*
 * Runs a transport stream file through demuxer, decoder and recorder, then writes a picture and a
 * one-line report beside the recording. Demuxer callbacks pass video and audio to one Media
 * object, whose own callbacks count frames and keep a failure message. At the end the demuxer is
 * flushed before the decoder, and the recording is stopped last, so that late frames still reach
 * it.
 */
#include "native/media/media_test.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "native/media/media.h"
#include "native/media/png_writer.h"
#include "native/media/ts_demuxer.h"
#include "native/media/ts_stream_feed.h"

namespace vl {

namespace {

// Appends and keeps the extension: out.mp4 becomes out.mp4.png.
std::filesystem::path withSuffix(const std::filesystem::path& path, const char* suffix) {
  std::filesystem::path result = path;
  result += suffix;
  return result;
}

}  // namespace

int mediaTest(const std::filesystem::path& input, const std::filesystem::path& output) {
  Media media(20);
  TsDemuxer demuxer;
  std::int32_t frames = 0;
  std::int32_t audioPackets = 0;
  media.onFrame = [&frames] { ++frames; };
  std::string recordingFailure;
  media.onRecordingFailed = [&recordingFailure](const std::string& message) { recordingFailure = message; };
  demuxer.onVideo = [&media](const std::vector<std::uint8_t>& unit, std::int64_t pts) {
    media.decode(unit, pts);
  };
  demuxer.onAudio = [&media, &audioPackets](const AudioPacket& packet) {
    media.writeAudio(packet);
    ++audioPackets;
  };

  // An input that cannot be opened yields no data and fails below like an empty one.
  std::ifstream in(input, std::ios::binary);
  bool recording = false;
  feedTsStream(in, demuxer, [&] {
    // Started here and not in onFrame, which runs with the mutex held that startRecording locks. A
    // counted packet has already been through writeAudio, so lastAudio is set.
    if (!recording && frames > 10 && audioPackets > 0) {
      media.startRecording(output, true);
      recording = true;
    }
  });
  demuxer.finish();
  media.finishInput();
  if (frames < 20 || !recording) {
    throw std::runtime_error("Media test did not decode enough frames/audio");
  }
  media.stopRecording();
  // A recording that broke off earlier makes stopRecording return an empty path without throwing;
  // only this message shows it.
  if (!recordingFailure.empty()) {
    throw std::runtime_error(recordingFailure);
  }
  savePng(media.snapshot(), withSuffix(output, ".png"));

  const std::uintmax_t size = std::filesystem::file_size(output);
  std::ofstream report(withSuffix(output, ".txt"), std::ios::binary | std::ios::trunc);
  report << "frames=" << frames << " audio=" << audioPackets << " size=" << size << "\n";
  // Closing flushes the buffer, so a failed write shows in the check below.
  report.close();
  if (!report) {
    throw std::runtime_error("Could not write the media test report");
  }
  return 0;
}

}  // namespace vl
