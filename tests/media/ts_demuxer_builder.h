// Builds MPEG-TS packets, PSI sections and PES packets by hand for the demuxer tests, and records
// what a demuxer calls back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "native/media/ts_demuxer.h"

namespace vl::test {

using Bytes = std::vector<std::uint8_t>;

// Bitwise CRC-32/MPEG-2 (kept independent of the demuxer's table-driven one).
inline std::uint32_t crcMpeg2(const Bytes& data) {
    // The register starts with all ones, bits go in highest first, and there is no final
    // inversion.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : data) {
        for (int bit = 7; bit >= 0; --bit) {
            // The bit leaving the register, combined with the next message bit, decides whether
            // the polynomial is applied after the shift.
            bool top = ((crc >> 31) ^ (byte >> bit)) & 1;
            crc <<= 1;
            if (top) crc ^= 0x04C11DB7u;
        }
    }
    return crc;
}

// A PSI section: table_id, section_length, the 5 bytes of table_id_extension, version,
// current_next_indicator and section numbers, the body, and a CRC_32 (broken on request).
inline Bytes section(int tableId, const Bytes& body, bool current = true, bool goodCrc = true,
                     int extension = 1) {
    // Bytes 1 and 2 are placeholders until the length is known. In byte 5 the version is 0 and the
    // lowest bit is current_next_indicator; both section numbers are 0.
    Bytes s = {static_cast<std::uint8_t>(tableId), 0, 0,
               static_cast<std::uint8_t>(extension >> 8), static_cast<std::uint8_t>(extension),
               static_cast<std::uint8_t>(0xC0 | (current ? 1 : 0)), 0, 0};
    s.insert(s.end(), body.begin(), body.end());
    // section_length counts what follows its own field, so the first 3 bytes are taken off and the
    // 4 CRC bytes still to come are added. A PAT with one program has 12 bytes here, giving 13 and
    // a finished section of 16 bytes.
    const std::size_t length = s.size() - 3 + 4;
    // The length has 12 bits; a value above 4095 would run into the flag bits of 0xB0.
    s[1] = static_cast<std::uint8_t>(0xB0 | (length >> 8));
    s[2] = static_cast<std::uint8_t>(length);
    // Must come after the length bytes are filled in, because the CRC covers them.
    std::uint32_t crc = crcMpeg2(s);
    if (!goodCrc) crc ^= 1;
    // Highest byte first. With an intact CRC, running crcMpeg2 over the finished section gives 0.
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<std::uint8_t>(crc >> shift));
    return s;
}

struct Program {
    int number;
    int pid;
};

// Each entry is a 16-bit program number and a 13-bit PID below three reserved bits: program 1 on
// PID 0x1000 becomes 00 01 F0 00.
inline Bytes pat(const std::vector<Program>& programs, bool goodCrc = true) {
    Bytes body;
    for (const Program& p : programs) {
        body.insert(body.end(), {static_cast<std::uint8_t>(p.number >> 8), static_cast<std::uint8_t>(p.number),
                                 static_cast<std::uint8_t>(0xE0 | (p.pid >> 8)), static_cast<std::uint8_t>(p.pid)});
    }
    return section(0x00, body, true, goodCrc);
}

struct Stream {
    int type;
    int pid;
    // Descriptor bytes, already encoded; pmt copies them unchanged and writes their length in
    // front.
    Bytes info = {};
};

// The default PCR PID 0x1FFF means that the program has no PCR.
inline Bytes pmt(const std::vector<Stream>& streams, int pcrPid = 0x1FFF, const Bytes& programInfo = {},
                 bool goodCrc = true) {
    Bytes body = {static_cast<std::uint8_t>(0xE0 | (pcrPid >> 8)), static_cast<std::uint8_t>(pcrPid),
                  static_cast<std::uint8_t>(0xF0 | (programInfo.size() >> 8)),
                  static_cast<std::uint8_t>(programInfo.size())};
    body.insert(body.end(), programInfo.begin(), programInfo.end());
    for (const Stream& s : streams) {
        // Five fixed bytes per stream, then its descriptors: type 0x1B on PID 0x101 without
        // descriptors becomes 1B E1 01 F0 00.
        body.insert(body.end(), {static_cast<std::uint8_t>(s.type), static_cast<std::uint8_t>(0xE0 | (s.pid >> 8)),
                                 static_cast<std::uint8_t>(s.pid), static_cast<std::uint8_t>(0xF0 | (s.info.size() >> 8)),
                                 static_cast<std::uint8_t>(s.info.size())});
        body.insert(body.end(), s.info.begin(), s.info.end());
    }
    return section(0x02, body, true, goodCrc);
}

// The 5 bytes of a PTS field ('0010' prefix and marker bits set).
inline Bytes ptsField(std::int64_t pts) {
    // The 33 bits are split into 3, 15 and 15, each group followed by a marker bit; higher bits
    // are dropped. A pts of 90000 becomes 21 00 05 BF 21.
    return {static_cast<std::uint8_t>(0x21 | ((pts >> 29) & 0x0E)), static_cast<std::uint8_t>(pts >> 22),
            static_cast<std::uint8_t>(0x01 | ((pts >> 14) & 0xFE)), static_cast<std::uint8_t>(pts >> 7),
            static_cast<std::uint8_t>(0x01 | ((pts << 1) & 0xFE))};
}

// A PES packet; bounded sets PES_packet_length, otherwise it is 0 (unbounded).
inline Bytes pes(int streamId, const Bytes& payload, std::optional<std::int64_t> pts, bool bounded = true) {
    Bytes header;
    if (pts) header = ptsField(*pts);
    // The eighth byte says whether a PTS is present, and the ninth gives the size of the optional
    // header: 5 with a PTS, otherwise 0.
    Bytes p = {0, 0, 1, static_cast<std::uint8_t>(streamId), 0, 0, 0x80,
               static_cast<std::uint8_t>(pts ? 0x80 : 0x00), static_cast<std::uint8_t>(header.size())};
    p.reserve(p.size() + header.size() + payload.size());
    for (std::uint8_t byte : header) p.push_back(byte);
    p.insert(p.end(), payload.begin(), payload.end());
    if (bounded) {
        // Counts the bytes after the length field, so 100 payload bytes with a PTS give 3 + 5 +
        // 100 = 108. The field has 16 bits, which limits a bounded packet with a PTS to 65527
        // payload bytes.
        const std::size_t length = p.size() - 6;
        p[4] = static_cast<std::uint8_t>(length >> 8);
        p[5] = static_cast<std::uint8_t>(length);
    }
    return p;
}

// One ADTS frame of AAC-LC (or another profile) around a raw payload.
inline Bytes adts(const Bytes& raw, int rateIndex = 3, int channels = 2, bool crc = false, int profile = 1,
                  int blocks = 0) {
    const std::size_t headerLength = crc ? 9 : 7;
    // The ADTS length includes the header and is spread over three bytes as 2, 8 and 3 bits, so a
    // frame can have at most 8191 bytes.
    const std::size_t length = headerLength + raw.size();
    // The lowest bit of the second byte is set when there is no CRC. With the defaults and 100 raw
    // bytes the length is 107 and the header is FF F1 4C 80 0D 7F FC.
    Bytes f = {0xFF, static_cast<std::uint8_t>(0xF0 | (crc ? 0 : 1)),
               static_cast<std::uint8_t>((profile << 6) | (rateIndex << 2) | (channels >> 2)),
               static_cast<std::uint8_t>(((channels & 3) << 6) | (length >> 11)),
               static_cast<std::uint8_t>(length >> 3), static_cast<std::uint8_t>(((length & 7) << 5) | 0x1F),
               static_cast<std::uint8_t>(0xFC | blocks)};
    // These two bytes are fixed, not computed from the frame; they only make the header 9 bytes
    // long.
    if (crc) f.insert(f.end(), {0x12, 0x34});
    f.insert(f.end(), raw.begin(), raw.end());
    return f;
}

struct PacketOptions {
    bool unitStart = false;
    bool transportError = false;
    int scrambling = 0;
    int adaptationControl = -1;  // -1: chosen from the payload (1, or 3 when stuffing is needed)
    bool discontinuity = false;
    bool stuffWithAdaptation = true;  // PES style; false fills the tail with 0xFF (PSI style)
};

// One 188-byte packet; the payload must fit (at most 184 bytes, fewer with an adaptation field).
inline Bytes packet(int pid, int counter, const Bytes& payload, PacketOptions o = {}) {
    // The fourth byte is written further down, once the adaptation control is settled.
    Bytes p = {0x47,
               static_cast<std::uint8_t>((o.transportError ? 0x80 : 0) | (o.unitStart ? 0x40 : 0) | (pid >> 8)),
               static_cast<std::uint8_t>(pid), 0};
    int control = o.adaptationControl;
    const bool needsField = o.discontinuity || (o.stuffWithAdaptation && payload.size() < 184);
    if (control < 0) control = needsField ? 3 : 1;
    // Bit 1 of the control value stands for an adaptation field and bit 0 for a payload, so 3
    // means both.
    if (control & 2) {
        // This is adaptation_field_length: 188 less 4 header bytes, the length byte and the
        // payload. A payload of 100 gives 83, one flags byte and 82 of stuffing; a payload of 183
        // gives 0, and the length byte alone fills the gap.
        std::size_t room = 183 - ((control & 1) ? payload.size() : 0);
        // In PSI style the field is no larger than its flags byte, and the padding goes after the
        // payload instead.
        if (!o.stuffWithAdaptation && (control & 1)) room = o.discontinuity ? 1 : 0;
        p.push_back(static_cast<std::uint8_t>(room));
        if (room > 0) {
            p.push_back(o.discontinuity ? 0x80 : 0x00);
            p.insert(p.end(), room - 1, 0xFF);
        }
    }
    p[3] = static_cast<std::uint8_t>((o.scrambling << 6) | (control << 4) | (counter & 0x0F));
    if (control & 1) p.insert(p.end(), payload.begin(), payload.end());
    // Pads packets that are still short, as in PSI style; with adaptation stuffing the packet
    // already has 188 bytes.
    p.resize(188, 0xFF);
    return p;
}

// Splits a PES (or, with psi, a section run led by a zero pointer_field) into the packets of one
// PID, advancing `counter`.
inline std::vector<Bytes> packetList(int pid, int& counter, const Bytes& data, bool psi = false) {
    std::vector<Bytes> out;
    Bytes rest = data;
    if (psi) rest.insert(rest.begin(), 0);  // pointer_field
    std::size_t at = 0;
    // The body runs at least once, so empty data still gives one packet. A PES of 400 bytes is cut
    // into 184, 184 and 32, the last one stuffed with an adaptation field.
    do {
        const std::size_t n = std::min<std::size_t>(184, rest.size() - at);
        PacketOptions o;
        o.unitStart = at == 0;
        o.stuffWithAdaptation = !psi;
        Bytes part(rest.begin() + static_cast<std::ptrdiff_t>(at), rest.begin() + static_cast<std::ptrdiff_t>(at + n));
        out.push_back(packet(pid, counter, part, o));
        // The counter has 4 bits and goes from 15 back to 0. It belongs to the caller, so further
        // calls for the same PID continue without a gap.
        counter = (counter + 1) & 0x0F;
        at += n;
    } while (at < rest.size());
    return out;
}

inline Bytes join(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes packetize(int pid, int& counter, const Bytes& data, bool psi = false) {
    return join(packetList(pid, counter, data, psi));
}

inline void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// Everything a demuxer calls back, in order, as comparable text lines.
struct Recorder {
    std::vector<std::string> events;
    std::vector<Bytes> video;
    std::vector<std::int64_t> videoPts;
    std::vector<AudioPacket> audio;
    int resets = 0;

    // The callbacks keep a pointer to this recorder, so it must not move or be destroyed while the
    // demuxer can still call them.
    void attach(TsDemuxer& demuxer) {
        demuxer.onVideo = [this](const Bytes& au, std::int64_t pts) {
            video.push_back(au);
            videoPts.push_back(pts);
            // Size and CRC stand for the content, so comparing the lines of two runs also reveals
            // changed bytes.
            events.push_back("V " + std::to_string(pts) + " " + std::to_string(au.size()) + " " +
                             std::to_string(crcMpeg2(au)));
        };
        demuxer.onAudio = [this](const AudioPacket& a) {
            audio.push_back(a);
            events.push_back("A " + std::to_string(a.pts) + " " + std::to_string(a.data.size()) + " " +
                             std::to_string(a.sampleRate) + " " + std::to_string(a.channels) + " " +
                             std::to_string(a.sampleRateIndex) + " " + std::to_string(crcMpeg2(a.data)));
        };
        demuxer.onVideoReset = [this] {
            ++resets;
            // Placed among the other events, so a comparison also covers when the reset happened.
            events.push_back("R");
        };
    }
};

}  // namespace vl::test
