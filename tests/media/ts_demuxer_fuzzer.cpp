// libFuzzer target: any bytes, fed whole and cut into blocks whose size the first byte picks.
// Traps when the two feedings disagree or when a buffer grows past its bound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "native/media/ts_demuxer.h"

namespace {

// An order-dependent digest of all callbacks, so two feedings can be compared without storing
// their output.
struct Run {
    std::uint64_t hash = 1469598103934665603ull;
    std::uint64_t count = 0;

    void mix(std::uint64_t value) {
        hash = (hash ^ value) * 1099511628211ull;
        ++count;
    }
    void mix(const std::vector<std::uint8_t>& bytes) {
        // Mixing the size first makes the buffer boundaries count: {1,2},{3} and {1},{2,3} give
        // different hashes.
        mix(bytes.size());
        for (std::uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
    }
};

void checkBounds(const vl::TsDemuxer& d) {
    // The video buffer is checked by capacity, so memory that is reserved but unused counts too.
    if (d.pending.size() >= 188 || d.adtsBuffer.size() > 8192 || d.audioPes.bytes.size() > 65542 ||
        d.videoPes.bytes.capacity() > 8388608) {
        __builtin_trap();
    }
    for (const auto& entry : d.sectionBuffers) {
        // Leaves room for one packet's payload of 184 bytes above 1024.
        if (entry.second.size() > 1024 + 184) __builtin_trap();
    }
}

Run demux(const std::uint8_t* data, std::size_t size, std::size_t block) {
    Run run;
    vl::TsDemuxer d;
    d.onVideo = [&](const std::vector<std::uint8_t>& au, std::int64_t pts) {
        // The tags 1, 2 and 3 keep the kinds of callback apart in the digest.
        run.mix(1);
        run.mix(static_cast<std::uint64_t>(pts));
        run.mix(au);
    };
    d.onAudio = [&](const vl::AudioPacket& a) {
        if (a.channels < 1 || a.channels > 2 || a.sampleRateIndex < 0 || a.sampleRateIndex > 12) __builtin_trap();
        run.mix(2);
        run.mix(static_cast<std::uint64_t>(a.pts));
        run.mix(static_cast<std::uint64_t>(a.sampleRate));
        run.mix(a.data);
    };
    d.onVideoReset = [&] { run.mix(3); };
    for (std::size_t at = 0; at < size; at += block) {
        d.feed(data + at, std::min(block, size - at));
        checkBounds(d);
    }
    d.finish();
    checkBounds(d);
    run.mix(d.continuityErrors);
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // data[0] is read below, so empty input has to leave here.
    if (size == 0) return 0;
    const std::size_t blocks[] = {1, 7, 188, 189, 1316, 4096};
    const std::size_t block = blocks[data[0] % 6];
    // size is one more than the bytes passed, so a single feed takes them all and the block is
    // never 0.
    const Run whole = demux(data + 1, size - 1, size);
    const Run cut = demux(data + 1, size - 1, block);
    if (whole.hash != cut.hash || whole.count != cut.count) __builtin_trap();
    return 0;
}
