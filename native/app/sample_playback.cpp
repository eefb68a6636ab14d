/*
 * Feeds the sample file through a demultiplexer over and over, with one SampleTimeline living
 * across the passes so that times keep rising. Video callbacks run inside feed or finish and wait
 * there, so pacing the video also paces the file reading; audio is passed on without a wait of its
 * own.
 */
#include "native/app/sample_playback.h"

#include <array>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "native/app/sample_timeline.h"
#include "native/media/ts_demuxer.h"

namespace vl {

SampleClock steadySampleClock() {
  return {[] { return std::chrono::steady_clock::now(); },
          [](std::chrono::steady_clock::time_point until) { std::this_thread::sleep_until(until); }};
}

void playSample(const std::filesystem::path& file, const std::atomic<bool>& stop, const SampleClock& clock,
                const SampleSink& sink) {
  SampleTimeline timeline;
  while (!stop) {
    timeline.beginPass(clock.now());
    TsDemuxer demuxer;
    demuxer.onVideo = [&](const std::vector<std::uint8_t>& unit, std::int64_t pts) {
      const auto due = timeline.due(pts);
      // Short steps rather than one long sleep, so a stop request ends the wait promptly.
      while (!stop && clock.now() < due) clock.sleepUntil(clock.now() + std::chrono::milliseconds(2));
      if (!stop) sink.video(unit, timeline.shifted(pts));
      timeline.seen(pts);
    };
    demuxer.onAudio = [&](const AudioPacket& packet) {
      AudioPacket shifted = packet;
      shifted.pts = timeline.shifted(packet.pts);
      sink.audio(shifted);
    };
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("Sample video is missing");
    std::array<char, 1316> block{};
    while (in && !stop) {
      // The last read usually comes up short and ends the loop, yet its bytes still count, hence
      // gcount.
      in.read(block.data(), block.size());
      const auto got = static_cast<std::size_t>(in.gcount());
      if (got > 0) demuxer.feed(reinterpret_cast<const std::uint8_t*>(block.data()), got);
    }
    // Finishing comes before endPass so that a unit delivered only now still counts towards the
    // pass's length.
    demuxer.finish();
    timeline.endPass();
  }
}

}  // namespace vl
