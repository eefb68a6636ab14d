/*
 * Turns a transport stream cut at arbitrary points into video access units and AAC frames. Bytes
 * pass from feed through scan to handlePacket, which checks continuity and routes each payload by
 * PID: table sections choose the PIDs, while PES data is collected until flushPes can deliver it.
 * Audio takes one more step through cutAdtsFrames, since frames may straddle PES packets. Nothing
 * is delivered until a PAT and then a PMT have been parsed. On loss, resetPid drops what the PID
 * had collected, and collection resumes at its next unit start.
 */
#include "native/media/ts_demuxer.h"

#include <algorithm>
#include <array>

namespace vl {

namespace {

constexpr std::size_t kPacketSize = 188;
constexpr std::size_t kChunkSize = 65536;
// 65535, the largest length a PES header can declare, plus the 6 bytes up to and including that
// length field.
constexpr std::size_t kAudioPesLimit = 65542;
// Video PES packets may declare no length, so this limit is what bounds their buffer.
constexpr std::size_t kVideoPesLimit = 8388608;
// An ADTS frame length has 13 bits, at most 8191, so an incomplete frame still waiting for bytes
// fits below this limit.
constexpr std::size_t kAdtsLeftoverLimit = 8192;
constexpr std::int64_t kPtsPeriod = std::int64_t{1} << 33;
constexpr std::int64_t kPtsHalfPeriod = std::int64_t{1} << 32;

// Entry i is the remainder of byte i placed in the top bits, worked out most significant bit
// first. Entry 1 shifts seven times, then meets the top bit on the eighth step and becomes
// 0x04C11DB7.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        }
        table[i] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

// CRC-32/MPEG-2; over a whole section including its CRC_32 field it yields 0 when intact.
std::uint32_t crc32Mpeg2(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ data[i]) & 0xFF];
    }
    return crc;
}

// Indexed by the ADTS sampling frequency index; cutAdtsFrames refuses indices above 12 before
// using it.
constexpr int kSampleRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                  22050, 16000, 12000, 11025, 8000,  7350};

// Keeps out PID 0, which carries the PAT, and 8191, which marks null packets.
bool isStreamPid(int pid) { return pid >= 32 && pid <= 8190; }

// 90 kHz ticks to 100 ns, truncated toward zero; split so that no product can overflow.
std::int64_t ticksTo100ns(std::int64_t ticks) {
    // One tick is 1000/9 units: 10 ticks give 1000 + 111 = 1111.
    return ticks / 9 * 1000 + ticks % 9 * 1000 / 9;
}

// The 33-bit PTS placed nearest to the last one, modulo 2^33.
std::int64_t unwrapPts(std::int64_t raw, std::int64_t last) {
    if (last < 0) return raw;
    // Takes the period of the last PTS first, then shifts by one period if that lands more than
    // half a period away. With last = 8589934590 and raw = 5 the first value is 5, so 2^33 is
    // added and the result, 8589934597, lies 7 ticks after last.
    std::int64_t value = last - last % kPtsPeriod + raw;
    if (value - last > kPtsHalfPeriod) value -= kPtsPeriod;
    if (last - value > kPtsHalfPeriod) value += kPtsPeriod;
    return value;
}

}  // namespace

void TsDemuxer::feed(const std::uint8_t* data, std::size_t size) {
    // pending only ever holds an unscanned rest plus at most one packet's worth of new bytes.
    if (size > 0 && pending.capacity() < 2 * kPacketSize) pending.reserve(2 * kPacketSize);
    while (size > 0) {
        const std::size_t chunk = std::min(size, kChunkSize);
        std::size_t from = 0;  // where the scan goes on inside this chunk
        if (!pending.empty()) {
            // Finish the scan positions that lie in the held-back bytes; they need at most one
            // packet's worth of the new bytes.
            const std::size_t held = pending.size();
            const std::size_t joined = std::min(chunk, kPacketSize);
            pending.insert(pending.end(), data, data + joined);
            std::size_t pos = 0;
            // Example: 100 bytes held and a chunk of 1000 give 288 joined bytes. A packet at
            // position 0 moves pos to 188, so the scan in place begins at offset 88 of the chunk.
            while (pos < held && pending.size() - pos >= kPacketSize) {
                if (pending[pos] == 0x47) {
                    handlePacket(pending.data() + pos);
                    pos += kPacketSize;
                } else {
                    ++pos;
                }
            }
            if (pos < held) {
                // The whole (short) chunk is in pending now and no packet fits any more.
                pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pos));
                data += chunk;
                size -= chunk;
                continue;
            }
            from = pos - held;
            pending.clear();
        }
        // Scan the caller's bytes in place and keep only the unscanned rest: the same packets and
        // the same rest as appending the chunk to pending and scanning there.
        const std::size_t pos = from + scan(data + from, chunk - from);
        pending.assign(data + pos, data + chunk);
        data += chunk;
        size -= chunk;
    }
}

std::size_t TsDemuxer::scan(const std::uint8_t* bytes, std::size_t size) {
    // No look-ahead: any 0x47 is taken as a packet start, so the scan position depends only on
    // the stream, never on how it was cut.
    std::size_t pos = 0;
    // The subtraction cannot wrap: pos moves by 188 only when that many bytes remain.
    while (size - pos >= kPacketSize) {
        if (bytes[pos] == 0x47) {
            handlePacket(bytes + pos);
            pos += kPacketSize;
        } else {
            ++pos;
        }
    }
    return pos;
}

// An ADTS frame that is still incomplete after the audio flush stays in adtsBuffer and is not
// delivered.
void TsDemuxer::finish() {
    flushPes(videoPes, false);
    flushPes(audioPes, true);
}

void TsDemuxer::handlePacket(const std::uint8_t* p) {
    const int pid = ((p[1] & 0x1F) << 8) | p[2];
    const bool unitStart = (p[1] & 0x40) != 0;
    const bool transportError = (p[1] & 0x80) != 0;
    const int scrambling = p[3] >> 6;
    const int adaptationControl = (p[3] >> 4) & 3;
    const int counter = p[3] & 0x0F;

    // Such a payload cannot be used, so whatever the PID had collected is dropped too. Its counter
    // is not recorded, so the next good packet may also count as a gap.
    if (transportError || scrambling != 0 || adaptationControl == 0) {
        resetPid(pid);
        return;
    }
    std::size_t offset = 4;
    if (adaptationControl & 2) {
        const std::size_t length = p[4];
        // 183 is what remains of 188 after the 4 header bytes and the length byte itself. A length
        // of exactly 183 is valid and leaves no payload.
        if (length > 183) {
            resetPid(pid);
            return;
        }
        // The discontinuity flag announces a counter jump: forgetting the old counter lets the
        // next value in without counting an error.
        if (length > 0 && (p[5] & 0x80)) {
            lastContinuity.erase(pid);
            resetPid(pid);
        }
        offset = 5 + length;
    }
    // Packets without payload do not advance the continuity counter, so they must leave before it
    // is compared.
    if (!(adaptationControl & 1) || offset == kPacketSize) return;

    auto last = lastContinuity.find(pid);
    if (last != lastContinuity.end()) {
        if (counter == last->second) return;  // duplicate
        // The counter wraps from 15 to 0. After a gap this packet is still routed: with a unit
        // start it begins fresh data, otherwise the reset buffers ignore it. The iterator stays
        // valid because resetPid does not touch lastContinuity.
        if (counter != ((last->second + 1) & 0x0F)) {
            ++continuityErrors;
            resetPid(pid);
        }
        last->second = counter;
    } else {
        lastContinuity.emplace(pid, counter);
    }

    const std::uint8_t* payload = p + offset;
    const std::size_t length = kPacketSize - offset;
    if (pid == 0 || pid == pmtPid) {
        handleSection(pid, payload, length, unitStart);
    } else if (pid == videoPid) {
        appendPes(videoPes, payload, length, unitStart, false);
    } else if (pid == audioPid) {
        appendPes(audioPes, payload, length, unitStart, true);
    }
}

void TsDemuxer::handleSection(int pid, const std::uint8_t* payload, std::size_t length,
                              bool unitStart) {
    if (unitStart) {
        if (length == 0) return;
        // The pointer byte tells how many bytes still belong to the previous section. They
        // complete that one first, then the buffer is overwritten with the section that starts
        // behind them.
        const std::size_t pointer = payload[0];
        if (pointer + 1 >= length) return;
        if (pointer > 0) {
            auto entry = sectionBuffers.find(pid);
            if (entry != sectionBuffers.end()) {
                entry->second.insert(entry->second.end(), payload + 1, payload + 1 + pointer);
                parseSections(pid);
            }
        }
        sectionBuffers[pid].assign(payload + 1 + pointer, payload + length);
        parseSections(pid);
        return;
    }
    auto entry = sectionBuffers.find(pid);
    // Without a section start there is nothing to continue, as after a reset.
    if (entry == sectionBuffers.end()) return;
    entry->second.insert(entry->second.end(), payload, payload + length);
    parseSections(pid);
}

void TsDemuxer::parseSections(int pid) {
    auto entry = sectionBuffers.find(pid);
    if (entry == sectionBuffers.end()) return;
    // A PMT on a PID that a moved PAT made equal to a stream PID can reset that PID, which erases
    // this very entry. So the bytes are parsed from a local buffer, and what is left goes back
    // only if the entry still exists afterwards.
    std::vector<std::uint8_t> bytes = std::move(entry->second);
    entry->second.clear();

    const std::size_t held = bytes.size();
    std::size_t pos = 0;
    bool discard = false;
    while (held - pos >= 3) {
        const std::uint8_t* s = bytes.data() + pos;
        if (s[0] == 0xFF) break;  // stuffing
        const std::size_t total = ((static_cast<std::size_t>(s[1] & 0x0F) << 8) | s[2]) + 3;
        // 12 is the 8-byte section header plus the 4-byte CRC. A length outside the range means
        // the following section boundaries cannot be found, so the rest is discarded.
        if (total < 12 || total > 1024) {
            discard = true;
            break;
        }
        if (held - pos < total) break;
        const bool current = (s[5] & 1) != 0;
        // Sections that are not yet in force or fail the CRC are stepped over by their length, and
        // the ones behind them are still parsed.
        if (current && crc32Mpeg2(s, total) == 0) {
            if (s[0] == 0 && pid == 0) {
                parsePat(s, total);
            } else if (s[0] == 2 && total >= 16) {
                parsePmt(s, total);
            }
        }
        pos += total;
    }
    if (pos < held && bytes[pos] == 0xFF) discard = true;

    entry = sectionBuffers.find(pid);
    if (entry == sectionBuffers.end()) return;
    if (discard) {
        bytes.clear();
    } else {
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(pos));
    }
    entry->second = std::move(bytes);
}

void TsDemuxer::parsePat(const std::uint8_t* s, std::size_t total) {
    // Stops before the 4 CRC bytes: a total of 16 holds one entry, at 8 to 11. Only the first
    // program with a nonzero number is considered.
    for (std::size_t at = 8; at + 4 <= total - 4; at += 4) {
        const int program = (s[at] << 8) | s[at + 1];
        if (program == 0) continue;  // network PID
        const int pid = ((s[at + 2] & 0x1F) << 8) | s[at + 3];
        if (isStreamPid(pid)) pmtPid = pid;
        return;
    }
}

void TsDemuxer::parsePmt(const std::uint8_t* s, std::size_t total) {
    const std::size_t programInfoLength = (static_cast<std::size_t>(s[10] & 0x0F) << 8) | s[11];
    // Each entry is 5 bytes plus its descriptors. The caller guarantees a total of at least 16, so
    // the header fields and the CRC are there.
    for (std::size_t at = 12 + programInfoLength; at + 5 <= total - 4;) {
        const int streamType = s[at];
        const int pid = ((s[at + 1] & 0x1F) << 8) | s[at + 2];
        const std::size_t infoLength = (static_cast<std::size_t>(s[at + 3] & 0x0F) << 8) | s[at + 4];
        if (isStreamPid(pid) && pid != pmtPid) {
            if (streamType == 0x1B && pid != audioPid) {
                if (pid != videoPid) {
                    // The reset must come before the new PID is stored, as it clears by comparing
                    // with the old one. At the first PMT videoPid is -1 and matches as well, so
                    // onVideoReset is called then too. A repeated PMT with the same PID disturbs
                    // nothing.
                    resetPid(videoPid);
                    videoPid = pid;
                }
            } else if (streamType == 0x0F && pid != videoPid) {
                if (pid != audioPid) {
                    resetPid(audioPid);
                    audioPid = pid;
                }
            }
        }
        at += 5 + infoLength;
    }
}

void TsDemuxer::appendPes(PesBuffer& pes, const std::uint8_t* payload, std::size_t length,
                          bool unitStart, bool isAudio) {
    if (unitStart) {
        // A PES without a declared length ends only when the next one starts, so the previous one
        // is delivered here.
        flushPes(pes, isAudio);
        pes.active = true;
    }
    if (!pes.active) return;

    const std::size_t limit = isAudio ? kAudioPesLimit : kVideoPesLimit;
    std::vector<std::uint8_t>& bytes = pes.bytes;
    const std::size_t size = bytes.size() + length;
    // An oversized PES is dropped whole, and its remaining packets are ignored until the next unit
    // start.
    if (size > limit) {
        bytes.clear();
        pes.active = false;
        if (!isAudio && onVideoReset) onVideoReset();
        return;
    }
    // Grow by doubling but never past the limit, so a buffer's memory stays within it.
    if (size > bytes.capacity()) bytes.reserve(std::min(std::max(size, 2 * bytes.capacity()), limit));
    bytes.insert(bytes.end(), payload, payload + length);

    if (size >= 6) {
        const std::size_t declared = (static_cast<std::size_t>(bytes[4]) << 8) | bytes[5];
        // A declared 3000 is complete at 3006 bytes and delivered at once, without waiting for the
        // next unit start. Zero means the length is not given.
        if (declared > 0 && size >= declared + 6) {
            bytes.resize(declared + 6);  // drops the stuffing behind a bounded packet
            flushPes(pes, isAudio);
        }
    }
}

void TsDemuxer::flushPes(PesBuffer& pes, bool isAudio) {
    pes.active = false;
    std::vector<std::uint8_t>& b = pes.bytes;
    const std::size_t size = b.size();
    // Needs the start code, the '10' marker bits and at least one payload byte behind the header.
    // An empty buffer, as after an earlier flush, also leaves here.
    if (size < 9 || b[0] != 0 || b[1] != 0 || b[2] != 1 || (b[6] & 0xC0) != 0x80 ||
        b[8] + std::size_t{9} >= size) {
        b.clear();
        return;
    }
    const std::size_t headerLength = b[8];

    std::int64_t time = -1;
    if (size >= 14 && (b[7] & 0x80) && headerLength >= 5 && (b[9] & 1) && (b[11] & 1) &&
        (b[13] & 1)) {
        // The 33 bits come in groups of 3, 8, 7, 8 and 7, with marker bits between them that were
        // tested above.
        const std::int64_t raw = (static_cast<std::int64_t>((b[9] >> 1) & 7) << 30) |
                                 (static_cast<std::int64_t>(b[10]) << 22) |
                                 (static_cast<std::int64_t>(b[11] >> 1) << 15) |
                                 (static_cast<std::int64_t>(b[12]) << 7) | (b[13] >> 1);
        lastPts = unwrapPts(raw, lastPts);
        time = ticksTo100ns(lastPts);
    }

    const std::uint8_t* payload = b.data() + headerLength + 9;
    const std::uint8_t* end = b.data() + size;
    if (!isAudio) {
        if (!onVideo) {
            b.clear();
            return;
        }
        std::vector<std::uint8_t> accessUnit(payload, end);
        b.clear();  // emptied before the call, whatever the callback does
        onVideo(accessUnit, time);
        return;
    }
    // Without a usable PTS, audioPts continues from where cutAdtsFrames advanced it.
    if (time >= 0) audioPts = time;
    adtsBuffer.insert(adtsBuffer.end(), payload, end);
    b.clear();
    cutAdtsFrames();
}

void TsDemuxer::cutAdtsFrames() {
    const std::uint8_t* a = adtsBuffer.data();
    const std::size_t held = adtsBuffer.size();
    std::size_t pos = 0;
    while (held - pos >= 7) {
        const std::uint8_t* h = a + pos;
        const int rateIndex = (h[2] >> 2) & 0x0F;
        const int channels = ((h[2] & 1) << 2) | (h[3] >> 6);
        // The low bit set means no CRC; otherwise two CRC bytes lengthen the header to 9.
        const std::size_t headerLength = (h[1] & 1) ? 7 : 9;
        const std::size_t frameLength = (static_cast<std::size_t>(h[3] & 3) << 11) |
                                        (static_cast<std::size_t>(h[4]) << 3) | (h[5] >> 5);
        // The 0xF6 mask tests the sync bits and layer 0 but ignores the MPEG version and CRC bits.
        // 0x40 selects AAC-LC, and the last test demands a single block per frame, on which the
        // 1024-sample step of audioPts depends.
        const bool header = h[0] == 0xFF && (h[1] & 0xF6) == 0xF0 && rateIndex <= 12 &&
                            (channels == 1 || channels == 2) && (h[2] & 0xC0) == 0x40 &&
                            frameLength >= headerLength && (h[6] & 3) == 0;
        if (!header) {
            // Moves one byte at a time until a plausible header appears again.
            ++pos;
            continue;
        }
        if (held - pos < frameLength) break;
        if (onAudio) {
            AudioPacket packet;
            packet.data.assign(h + headerLength, h + frameLength);
            packet.sampleRate = kSampleRates[rateIndex];
            packet.channels = channels;
            packet.sampleRateIndex = rateIndex;
            packet.pts = audioPts;
            // h points into adtsBuffer, so the callback must not feed or reset the demuxer.
            onAudio(packet);
        }
        audioPts += std::int64_t{10240000000} / kSampleRates[rateIndex];
        pos += frameLength;
    }
    adtsBuffer.erase(adtsBuffer.begin(), adtsBuffer.begin() + static_cast<std::ptrdiff_t>(pos));
    if (adtsBuffer.size() > kAdtsLeftoverLimit) adtsBuffer.clear();
}

// The PTS state and continuity counters are kept, so times carry on from the earlier ones after a
// loss. onVideoReset is called even when no video bytes were being collected.
void TsDemuxer::resetPid(int pid) {
    sectionBuffers.erase(pid);
    if (pid == videoPid) {
        videoPes.bytes.clear();
        videoPes.active = false;
        if (onVideoReset) onVideoReset();
    }
    if (pid == audioPid) {
        audioPes.bytes.clear();
        audioPes.active = false;
        adtsBuffer.clear();
    }
}

}  // namespace vl
