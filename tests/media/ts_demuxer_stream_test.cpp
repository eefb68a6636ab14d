// The demuxer on real streams made by ffmpeg at test time, against ffprobe's reading of them.
#include "native/media/ts_demuxer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "media/ts_demuxer_builder.h"
#include "media/ts_demuxer_reference.h"

namespace vl::test {
namespace {

namespace fs = std::filesystem;

// 0x1FF0 fits the 13-bit PID field and stays clear of the null PID 0x1FFF. ffprobe prints it in
// decimal, so the fixture test below looks for pcr_pid=8176.
constexpr int kOwnPcrPid = 0x1FF0;

// Returns what the command writes to standard output; its error output isn't captured. The command
// goes through the shell, so paths in it must not need quoting.
std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("Cannot run " + command);
    char buffer[65536];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    // pclose gives the wait status, so a non-zero exit and death by a signal both throw here, even
    // when some output has already been read.
    if (pclose(pipe) != 0) throw std::runtime_error("Failed: " + command);
    return output;
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    // ASSERT_NE only leaves this function. A caller carries on after a failed open, and the next
    // command that reads the file is what stops it.
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// ADTS frames with a CRC: protection_absent cleared and two check bytes behind the header.
Bytes withAdtsCrc(const Bytes& adtsStream) {
    // Each input header is taken to be seven bytes long, without a CRC. Frames that already had
    // one would end up with two pairs of check bytes.
    Bytes out;
    std::size_t at = 0;
    while (at + 7 <= adtsStream.size()) {
        const std::uint8_t* h = adtsStream.data() + at;
        // The 13-bit frame length is spread over three bytes: two bits, eight bits, three bits.
        // With 0, 0x20 and 7 in them the length is 32 * 8 + 7 = 263, header included.
        const std::size_t length = (static_cast<std::size_t>(h[3] & 3) << 11) | (h[4] << 3) | (h[5] >> 5);
        // A length below seven has to be refused: zero would keep the loop on the same frame for
        // good, and the payload copy below would run backwards.
        if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0 || length < 7 || at + length > adtsStream.size()) {
            throw std::runtime_error("unexpected ADTS stream from ffmpeg");
        }
        Bytes header(h, h + 7);
        // The length counts the check bytes too. 263 becomes 265, stored as 265 >> 3 = 33 in byte
        // 4 and 265 & 7 = 1 in the top bits of byte 5, whose low five bits are kept.
        const std::size_t newLength = length + 2;
        header[1] &= 0xFE;
        header[3] = static_cast<std::uint8_t>((header[3] & 0xFC) | (newLength >> 11));
        header[4] = static_cast<std::uint8_t>(newLength >> 3);
        header[5] = static_cast<std::uint8_t>(((newLength & 7) << 5) | (header[5] & 0x1F));
        std::uint16_t crc = 0xFFFF;  // CRC-16 (0x8005) over the header
        // Runs after the flag and the length are rewritten, because the CRC has to cover the
        // header as it goes out. Bits enter from the highest down.
        for (std::uint8_t byte : header) {
            for (int bit = 7; bit >= 0; --bit) {
                const bool top = ((crc >> 15) ^ (byte >> bit)) & 1;
                crc = static_cast<std::uint16_t>(crc << 1);
                if (top) crc ^= 0x8005;
            }
        }
        append(out, header);
        out.push_back(static_cast<std::uint8_t>(crc >> 8));
        out.push_back(static_cast<std::uint8_t>(crc));
        out.insert(out.end(), h + 7, h + length);
        at += length;
    }
    return out;
}

// Moves the PCR of an ffmpeg stream (which carries it in the video packets) onto a PID of its own:
// the PMT names the new PCR PID, and each PCR goes into an adaptation-only packet of that PID.
Bytes withOwnPcrPid(const Bytes& ts, int pmtPid) {
    Bytes out;
    for (std::size_t at = 0; at + 188 <= ts.size(); at += 188) {
        Bytes p(ts.begin() + static_cast<std::ptrdiff_t>(at), ts.begin() + static_cast<std::ptrdiff_t>(at + 188));
        const int pid = ((p[1] & 0x1F) << 8) | p[2];
        const bool hasField = (p[3] & 0x20) != 0;
        std::size_t payload = 4;
        // Four header bytes, the length byte, then the field itself: a field of length 7 puts the
        // payload at byte 12.
        if (hasField) payload = 5 + p[4];
        if (pid == pmtPid && (p[1] & 0x40)) {
            // Steps over the pointer field to the table id. The edit relies on the whole PMT lying
            // in this one packet, since the length and CRC are reached directly from here.
            std::uint8_t* s = p.data() + payload + 1 + p[payload];
            const std::size_t total = (static_cast<std::size_t>(s[1] & 0x0F) << 8 | s[2]) + 3;
            s[8] = static_cast<std::uint8_t>(0xE0 | (kOwnPcrPid >> 8));
            s[9] = static_cast<std::uint8_t>(kOwnPcrPid);
            // The PCR PID lies inside the checksummed part, so the CRC is made anew over all but
            // the last four bytes and stored highest byte first. With the old one the table would
            // be rejected.
            const std::uint32_t crc = crcMpeg2(Bytes(s, s + total - 4));
            for (int i = 0; i < 4; ++i) s[total - 4 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        }
        // Seven is the least length that holds a PCR: one flag byte and six PCR bytes.
        if (hasField && p[4] >= 7 && (p[5] & 0x10)) {
            Bytes pcr(188, 0xFF);
            pcr[0] = 0x47;
            pcr[1] = static_cast<std::uint8_t>(kOwnPcrPid >> 8);
            pcr[2] = static_cast<std::uint8_t>(kOwnPcrPid);
            // The continuity counter can stay 0 in each of these packets, as it only advances on
            // packets with payload.
            pcr[3] = 0x20;  // adaptation field only
            // 4 header bytes + 1 length byte + 183 = 188, so the field fills the packet.
            pcr[4] = 183;
            pcr[5] = 0x10;  // PCR flag
            std::copy(p.begin() + 6, p.begin() + 12, pcr.begin() + 6);
            append(out, pcr);
            const std::size_t fieldEnd = 5 + p[4];
            // Takes the PCR out without moving the payload: the flag is cleared, later field bytes
            // slide down by six, and the freed six at the end become stuffing. The field length
            // stays as it was. For a length of 7 nothing slides and bytes 6 to 11 are filled.
            p[5] &= static_cast<std::uint8_t>(~0x10);
            std::copy(p.begin() + 12, p.begin() + static_cast<std::ptrdiff_t>(fieldEnd), p.begin() + 6);
            std::fill(p.begin() + static_cast<std::ptrdiff_t>(fieldEnd) - 6,
                      p.begin() + static_cast<std::ptrdiff_t>(fieldEnd), 0xFF);
        }
        append(out, p);
    }
    return out;
}

struct StreamCase {
    std::string name;
    // 9 for the stream that went through withAdtsCrc, 7 for the others.
    std::size_t adtsHeaderLength;
};

// The streams, made once per run in a fresh folder.
class Streams {
public:
    // Built on the first call and removed at program exit, so the tests share one set of files and
    // must not change them. If the constructor throws, the next call tries again.
    static Streams& get() {
        static Streams streams;
        return streams;
    }
    fs::path path(const std::string& name) const { return dir / (name + ".ts"); }
    std::string probe(const std::string& name, const std::string& entries =
                                                   "stream=index,id:packet=stream_index,pts,size") const {
        return run("ffprobe -v error -show_entries " + entries + " -of compact " + path(name).string());
    }

private:
    Streams() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/vistrel-ts-demuxer.XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        const std::string ff = "ffmpeg -nostdin -v error -y ";
        const std::string video = "-f lavfi -i testsrc=size=320x240:rate=30 ";
        // B-frames make the presentation order differ from the order in the stream, so the video
        // PTS values go back and forth rather than only rising.
        const std::string x264 = "-c:v libx264 -preset veryfast -g 30 -bf 2 -pix_fmt yuv420p ";
        const std::string d = dir.string() + "/";
        run(ff + video + "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 3 " + x264 +
            "-c:a aac -b:a 96k -f mpegts " + d + "plain.ts");
        // AAC with a CRC: ffmpeg's muxer keeps ADTS headers that arrive with the packets.
        run(ff + "-f lavfi -i sine=frequency=300:sample_rate=44100 -t 3 -ac 1 -c:a aac -f adts " + d + "mono.aac");
        writeBytes(d + "crc.aac", withAdtsCrc(readBytes(d + "mono.aac")));
        run(ff + video + "-i " + d + "crc.aac -t 3 -map 0:v -map 1:a " + x264 + "-c:a copy -f mpegts " + d +
            "crc.ts");
        // Needs plain.ts from above. 0x1000 is the PID ffmpeg's muxer gives the first PMT by
        // default; with another value the table would go through unedited.
        writeBytes(d + "pcr.ts", withOwnPcrPid(readBytes(d + "plain.ts"), 0x1000));
        // Two programs and null packets (constant mux rate); the first program is the one taken.
        run(ff + video + "-f lavfi -i sine=sample_rate=32000 -f lavfi -i testsrc2=size=160x120:rate=25 "
                 "-f lavfi -i sine=frequency=600:sample_rate=22050 -t 3 -map 0 -map 1 -map 2 -map 3 " +
            x264 + "-c:a aac -muxrate 3000000 -program program_num=7:st=0:st=1 "
                   "-program program_num=9:st=2:st=3 -f mpegts " + d + "programs.ts");
        // Starts just before the 33-bit PTS wrap.
        run(ff + video + "-f lavfi -i sine=sample_rate=48000 -t 3 " + x264 +
            "-c:a aac -output_ts_offset 95441.8 -f mpegts " + d + "wrap.ts");
    }
    ~Streams() { fs::remove_all(dir); }
    fs::path dir;
};

class TsDemuxerStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(TsDemuxerStream, AgreesWithFfprobe) {
    const StreamCase c = GetParam();
    const Bytes ts = readBytes(Streams::get().path(c.name));
    const ReferenceCounts counts = expectMatchesProbe(ts, Streams::get().probe(c.name), c.adtsHeaderLength);
    // Three seconds at 30 frames a second are about 90 pictures, and the slowest first audio
    // track, 32000 Hz, gives about 93 frames of 1024 samples. The floors keep the agreement from
    // resting on a nearly empty stream.
    EXPECT_GE(counts.video, 75u);
    EXPECT_GE(counts.audio, 60u);
}

TEST_P(TsDemuxerStream, GivesTheSameCallbacksHoweverTheBytesAreCut) {
    const Bytes ts = readBytes(Streams::get().path(GetParam().name));
    const std::vector<std::string> whole = eventsFedInBlocks(ts, 0);
    ASSERT_GT(whole.size(), 100u);
    // 1316 is seven whole packets. 187 and 189 move the cut by one byte per block, so it passes
    // through every offset in a packet; single bytes split each field.
    EXPECT_EQ(eventsFedInBlocks(ts, 1316), whole);
    EXPECT_EQ(eventsFedInBlocks(ts, 1), whole);
    EXPECT_EQ(eventsFedInBlocks(ts, 65537), whole);
    EXPECT_EQ(eventsFedInBlocks(ts, 187), whole);
    EXPECT_EQ(eventsFedInBlocks(ts, 189), whole);
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, TsDemuxerStream,
                         ::testing::Values(StreamCase{"plain", 7}, StreamCase{"crc", 9}, StreamCase{"pcr", 7},
                                           StreamCase{"programs", 7}, StreamCase{"wrap", 7}),
                         [](const auto& info) { return info.param.name; });

// The made streams really have the property each one is for.
TEST(TsDemuxerStreamFixtures, HaveWhatTheyAreMadeFor) {
    Streams& s = Streams::get();
    EXPECT_NE(s.probe("pcr", "program=pcr_pid").find("pcr_pid=" + std::to_string(kOwnPcrPid)), std::string::npos);
    const std::string programs = s.probe("programs", "program=program_num");
    EXPECT_NE(programs.find("program_num=7"), std::string::npos);
    EXPECT_NE(programs.find("program_num=9"), std::string::npos);
    const Bytes ts = readBytes(s.path("programs"));
    std::size_t nulls = 0;
    for (std::size_t at = 0; at + 188 <= ts.size(); at += 188) nulls += ((ts[at + 1] & 0x1F) << 8 | ts[at + 2]) == 0x1FFF;
    EXPECT_GT(nulls, 100u);

    TsDemuxer d;
    const Bytes wrap = readBytes(s.path("wrap"));
    std::int64_t first = -1;
    d.onVideo = [&](const Bytes&, std::int64_t pts) {
        if (first < 0) first = pts;
    };
    d.feed(wrap.data(), wrap.size());
    // The wrap in 100 ns units: 2^33 ticks * 1000 / 9, rounded down. lastPts in the next check is
    // in 90 kHz ticks instead, hence the plain 2^33 there.
    EXPECT_LT(first, 954437176888);   // begins before the wrap...
    EXPECT_GT(d.lastPts, std::int64_t{1} << 33);  // ...and runs on past it
}

// A damaged stream: lost, repeated and corrupted packets and bytes, cut at random.
TEST(TsDemuxerStreamDamage, StaysConsistentOnADamagedStream) {
    const Bytes ts = readBytes(Streams::get().path("plain"));
    // A fixed seed gives the same rolls on each run, so a failure can be repeated on the same
    // stream.
    std::mt19937 random(5);
    Bytes damaged;
    for (std::size_t at = 0; at + 188 <= ts.size(); at += 188) {
        const unsigned roll = random() % 100;
        if (roll < 3) continue;  // lost
        Bytes p(ts.begin() + static_cast<std::ptrdiff_t>(at), ts.begin() + static_cast<std::ptrdiff_t>(at + 188));
        // The XOR value is 1 to 255, never 0, so the byte really changes. Rolls 3 to 5 also meet
        // the next condition, which sends the damaged packet twice; 6 and 7 repeat an intact one.
        if (roll < 6) p[random() % 188] ^= static_cast<std::uint8_t>(1 + random() % 255);
        if (roll < 8) append(damaged, p);  // repeated
        if (roll == 8) p.resize(100);      // cut short
        append(damaged, p);
    }
    const std::vector<std::string> whole = eventsFedInBlocks(damaged, 0);
    EXPECT_EQ(eventsFedInBlocks(damaged, 1316), whole);
    EXPECT_EQ(eventsFedInBlocks(damaged, 1), whole);
    EXPECT_EQ(eventsFedInBlocks(damaged, 189), whole);
    TsDemuxer d;
    Recorder r;
    r.attach(d);
    d.feed(damaged.data(), damaged.size());
    d.finish();
    EXPECT_GT(d.continuityErrors, 0u);
    // Learning the video PID already reports one reset, so only a count above 1 shows that the
    // damage caused some.
    EXPECT_GT(r.resets, 1);
    EXPECT_GT(r.video.size(), 10u);
}

}  // namespace
}  // namespace vl::test
