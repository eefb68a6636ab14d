// Checks what the demuxer delivers for a stream against ffprobe's packet list of the same stream
// (ffprobe -show_entries stream=index,id:packet=stream_index,pts,size -of compact).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "media/ts_demuxer_builder.h"

namespace vl::test {

inline Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string readText(const std::string& path) {
    Bytes b = readBytes(path);
    return std::string(b.begin(), b.end());
}

struct ProbePacket {
    int stream = -1;
    std::optional<std::int64_t> pts;  // 90 kHz
    std::size_t size = 0;
};

struct Probe {
    std::map<int, int> pidOfStream;
    std::vector<ProbePacket> packets;

    std::vector<ProbePacket> ofPid(int pid) const {
        std::vector<ProbePacket> out;
        for (const ProbePacket& p : packets) {
            auto it = pidOfStream.find(p.stream);
            if (it != pidOfStream.end() && it->second == pid) out.push_back(p);
        }
        return out;
    }
};

inline Probe parseProbe(const std::string& text) {
    Probe probe;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::map<std::string, std::string> fields;
        std::istringstream parts(line);
        std::string kind, part;
        std::getline(parts, kind, '|');
        while (std::getline(parts, part, '|')) {
            auto eq = part.find('=');
            if (eq != std::string::npos) fields[part.substr(0, eq)] = part.substr(eq + 1);
        }
        if (kind == "stream" && fields.count("index") && fields.count("id")) {
            probe.pidOfStream[std::stoi(fields["index"])] = static_cast<int>(std::stol(fields["id"], nullptr, 16));
        } else if (kind == "packet" && fields.count("stream_index")) {
            ProbePacket p;
            p.stream = std::stoi(fields["stream_index"]);
            if (fields["pts"] != "N/A" && !fields["pts"].empty()) p.pts = std::stoll(fields["pts"]);
            p.size = std::stoul(fields["size"]);
            probe.packets.push_back(p);
        }
    }
    return probe;
}

// ffprobe may shift a stream that starts just before a PTS wrap by whole periods; the demuxer's
// times must then differ from ffprobe's by one constant number of periods.
inline std::int64_t periodsBetween(std::int64_t ours100ns, std::int64_t probeTicks) {
    const double period100ns = 8589934592.0 * 1000.0 / 9.0;
    return std::llround((static_cast<double>(ours100ns) - static_cast<double>(probeTicks) * 1000.0 / 9.0) /
                        period100ns);
}

inline double probeTime(std::int64_t ticks, std::int64_t periods) {
    return (static_cast<double>(ticks) + static_cast<double>(periods) * 8589934592.0) * 1000.0 / 9.0;
}

struct ReferenceCounts {
    std::size_t video = 0;
    std::size_t audio = 0;
};

// Feeds the stream and compares access units and AAC frames, in order, with ffprobe's packets
// of the PIDs the demuxer chose: the same count, the same sizes (an AAC frame plus its ADTS header
// of adtsHeaderLength bytes) and the same times (video exactly, audio within 20 microseconds:
// ffprobe rounds each frame's time to 90 kHz ticks, the demuxer adds whole 100 ns steps).
inline ReferenceCounts expectMatchesProbe(const Bytes& ts, const std::string& probeText,
                                          std::size_t adtsHeaderLength) {
    TsDemuxer demuxer;
    Recorder record;
    record.attach(demuxer);
    demuxer.feed(ts.data(), ts.size());
    demuxer.finish();
    const Probe probe = parseProbe(probeText);
    const std::vector<ProbePacket> video = probe.ofPid(demuxer.videoPid);
    const std::vector<ProbePacket> audio = probe.ofPid(demuxer.audioPid);

    EXPECT_EQ(record.video.size(), video.size());
    EXPECT_EQ(record.audio.size(), audio.size());
    std::optional<std::int64_t> periods;
    for (std::size_t i = 0; i < std::min(record.video.size(), video.size()); ++i) {
        EXPECT_EQ(record.video[i].size(), video[i].size) << "video " << i;
        if (!video[i].pts) {
            EXPECT_EQ(record.videoPts[i], -1) << "video " << i;
            continue;
        }
        if (!periods) periods = periodsBetween(record.videoPts[i], *video[i].pts);
        EXPECT_NEAR(static_cast<double>(record.videoPts[i]), probeTime(*video[i].pts, *periods), 1.0)
            << "video " << i;
    }
    for (std::size_t i = 0; i < std::min(record.audio.size(), audio.size()); ++i) {
        EXPECT_EQ(record.audio[i].data.size() + adtsHeaderLength, audio[i].size) << "audio " << i;
        if (!audio[i].pts) {
            ADD_FAILURE() << "ffprobe gives audio " << i << " no time";
            continue;
        }
        if (!periods) periods = periodsBetween(record.audio[i].pts, *audio[i].pts);
        EXPECT_NEAR(static_cast<double>(record.audio[i].pts), probeTime(*audio[i].pts, *periods), 200.0)
            << "audio " << i;
    }
    return {record.video.size(), record.audio.size()};
}

// Every callback, for feeding the same bytes in pieces of `block` bytes (0 = all at once).
inline std::vector<std::string> eventsFedInBlocks(const Bytes& ts, std::size_t block) {
    TsDemuxer demuxer;
    Recorder record;
    record.attach(demuxer);
    if (block == 0) {
        demuxer.feed(ts.data(), ts.size());
    } else {
        for (std::size_t at = 0; at < ts.size(); at += block) {
            demuxer.feed(ts.data() + at, std::min(block, ts.size() - at));
        }
    }
    demuxer.finish();
    record.events.push_back("continuity errors " + std::to_string(demuxer.continuityErrors));
    return record.events;
}

}  // namespace vl::test
