// Plays the sample stream in real time and in a loop: each pass reads the file in 1316-byte
// blocks (seven transport packets, like the headset's datagrams) through a new demultiplexer
// and hands every video unit on at its presentation time. The clock is injected for tests.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "native/media/audio_packet.h"

namespace vl {

struct SampleClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::steady_clock::time_point)> sleepUntil;
};

// The steady clock and the thread's own sleep.
SampleClock steadySampleClock();

struct SampleSink {
  // A video access unit with its shifted time (100 ns, -1 when missing).
  std::function<void(const std::vector<std::uint8_t>& unit, std::int64_t pts)> video;
  // An audio packet with its shifted time.
  std::function<void(const AudioPacket& packet)> audio;
};

// Passes back to back until `stop`; a unit waiting for its time while `stop` is set is dropped,
// noticed within 2 ms. Throws std::runtime_error "Sample video is missing" when the file cannot
// be opened; what the sink throws passes through.
void playSample(const std::filesystem::path& file, const std::atomic<bool>& stop, const SampleClock& clock,
                const SampleSink& sink);

}  // namespace vl
