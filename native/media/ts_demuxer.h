// Demultiplexer of the headset's MPEG-TS stream (one program: H.264 video and ADTS AAC audio).
//
// Feed it bytes as they arrive, cut anywhere; it calls back synchronously, on the feeding thread,
// with each H.264 access unit (one video PES payload) and each AAC-LC frame. It never throws on
// bad input: damaged, scrambled or out-of-order data is dropped and the stream concerned restarts
// at its next unit start. Exceptions thrown by a callback pass through to the caller, after which
// the demuxer must not be fed again. One thread at a time; the owner makes a new demuxer per stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "native/media/audio_packet.h"

namespace vl {

class TsDemuxer {
public:
    // One PES packet being collected, starting with its 00 00 01 start code.
    struct PesBuffer {
        std::vector<std::uint8_t> bytes;
        bool active = false;  // a unit start was seen and bytes are being collected
    };

    TsDemuxer() = default;

    // Consumes bytes in pieces of any size, without regard to packet boundaries. Feeding a stream
    // whole, in blocks or byte by byte gives the same callbacks in the same order.
    void feed(const std::uint8_t* data, std::size_t size);

    // End of stream: delivers the video PES and then the audio PES still being collected.
    void finish();

    // The state below is public for the owner's diagnostics and for tests; only the callbacks are
    // meant to be set, once, before the first feed.

    // Received bytes not yet consumed as packets; fewer than 188 after every feed.
    std::vector<std::uint8_t> pending;
    // Audio PES payload not yet cut into ADTS frames.
    std::vector<std::uint8_t> adtsBuffer;
    // Per PID, the PSI bytes of the section being assembled (present only after a unit start).
    std::map<int, std::vector<std::uint8_t>> sectionBuffers;
    // Per PID, the continuity_counter of the last accepted packet with payload.
    std::map<int, int> lastContinuity;
    int pmtPid = -1;    // from the PAT; -1 = none yet
    int videoPid = -1;  // H.264, from the PMT; -1 = none yet
    int audioPid = -1;  // ADTS AAC, from the PMT; -1 = none yet
    PesBuffer videoPes;
    PesBuffer audioPes;
    // Last unwrapped PTS in 90 kHz units, shared by video and audio; -1 = none yet.
    std::int64_t lastPts = -1;
    // Time of the next AAC frame in 100 ns units.
    std::int64_t audioPts = 0;
    // Continuity-counter gaps seen (diagnostic only).
    std::uint64_t continuityErrors = 0;

    // Each complete video PES payload, with its time in 100 ns or -1 without a usable PTS.
    std::function<void(const std::vector<std::uint8_t>& accessUnit, std::int64_t pts)> onVideo;
    // Each AAC-LC frame.
    std::function<void(const AudioPacket& packet)> onAudio;
    // Video data was lost: the decoder should wait for the next key frame.
    std::function<void()> onVideoReset;

private:
    // Hands every packet found from the start of the bytes to handlePacket; returns where the
    // scan stopped (fewer than 188 bytes before the end).
    std::size_t scan(const std::uint8_t* bytes, std::size_t size);
    void handlePacket(const std::uint8_t* packet);
    void handleSection(int pid, const std::uint8_t* payload, std::size_t length, bool unitStart);
    void parseSections(int pid);
    void parsePat(const std::uint8_t* section, std::size_t total);
    void parsePmt(const std::uint8_t* section, std::size_t total);
    void appendPes(PesBuffer& pes, const std::uint8_t* payload, std::size_t length, bool unitStart,
                   bool isAudio);
    void flushPes(PesBuffer& pes, bool isAudio);
    void cutAdtsFrames();
    void resetPid(int pid);
};

}  // namespace vl
