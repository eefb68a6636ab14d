// The demuxer's packet, table, PES and ADTS rules on hand-built streams.
#include "native/media/ts_demuxer.h"

#include <gtest/gtest.h>

#include "media/ts_demuxer_builder.h"

namespace vl::test {
namespace {

constexpr int kPmtPid = 0x1000;
constexpr int kVideoPid = 0x100;
constexpr int kAudioPid = 0x101;

// A demuxer that has already learnt the usual program (PMT 0x1000, video 0x100, audio 0x101).
struct Fixture {
    TsDemuxer demuxer;
    Recorder record;
    int patCounter = 0;
    int pmtCounter = 0;
    int videoCounter = 0;
    int audioCounter = 0;

    explicit Fixture(bool learn = true) {
        record.attach(demuxer);
        if (learn) {
            feed(packetize(0, patCounter, pat({{1, kPmtPid}}), true));
            feed(packetize(kPmtPid, pmtCounter, pmt({{0x1B, kVideoPid}, {0x0F, kAudioPid}}), true));
            record = Recorder{};
            record.attach(demuxer);
        }
    }
    void feed(const Bytes& bytes) { demuxer.feed(bytes.data(), bytes.size()); }
    void video(const Bytes& pesBytes) { feed(packetize(kVideoPid, videoCounter, pesBytes)); }
    void audio(const Bytes& pesBytes) { feed(packetize(kAudioPid, audioCounter, pesBytes)); }
};

Bytes filled(std::size_t size, std::uint8_t seed) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

TEST(TsDemuxerCrc, BuilderMatchesTheStandardCheckValue) {
    const std::string check = "123456789";
    EXPECT_EQ(crcMpeg2(Bytes(check.begin(), check.end())), 0x0376E6E7u);
}

TEST(TsDemuxerTables, LearnsPidsFromPatAndPmt) {
    Fixture f;
    EXPECT_EQ(f.demuxer.pmtPid, kPmtPid);
    EXPECT_EQ(f.demuxer.videoPid, kVideoPid);
    EXPECT_EQ(f.demuxer.audioPid, kAudioPid);
}

TEST(TsDemuxerPes, DeliversVideoAndAudioWithTimes) {
    Fixture f;
    const Bytes au = filled(1000, 1);
    f.video(pes(0xE0, au, 900, false));
    EXPECT_TRUE(f.record.video.empty());  // unbounded: waits for the next unit start
    f.video(pes(0xE0, filled(10, 2), 1800, false));
    ASSERT_EQ(f.record.video.size(), 1u);
    EXPECT_EQ(f.record.video[0], au);
    EXPECT_EQ(f.record.videoPts[0], 100000);

    Bytes frames = adts(filled(100, 3));
    append(frames, adts(filled(50, 4)));
    f.audio(pes(0xC0, frames, 90000));
    ASSERT_EQ(f.record.audio.size(), 2u);
    EXPECT_EQ(f.record.audio[0].pts, 10000000);
    EXPECT_EQ(f.record.audio[1].pts, 10000000 + 10240000000 / 48000);
    EXPECT_EQ(f.record.audio[0].data, filled(100, 3));
    EXPECT_EQ(f.record.audio[1].sampleRate, 48000);
    EXPECT_EQ(f.record.audio[1].channels, 2);
    EXPECT_EQ(f.record.audio[1].sampleRateIndex, 3);

    f.demuxer.finish();
    ASSERT_EQ(f.record.video.size(), 2u);
    EXPECT_EQ(f.record.videoPts[1], 200000);
}

}  // namespace
}  // namespace vl::test
