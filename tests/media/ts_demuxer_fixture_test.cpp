// The demuxer on a small committed ffmpeg stream, on every platform, against the ffprobe listing
// made with it:
//   ffmpeg -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000
//     -t 1.5 -c:v libx264 -preset veryfast -g 25 -bf 2 -pix_fmt yuv420p -c:a aac -b:a 64k
//     -fflags +bitexact -flags:v +bitexact -flags:a +bitexact -f mpegts ts_demuxer_fixture.ts
//   ffprobe -v error -show_entries stream=index,id:packet=stream_index,pts,size -of compact
//     ts_demuxer_fixture.ts > ts_demuxer_fixture.probe.txt
#include "native/media/ts_demuxer.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "media/ts_demuxer_reference.h"

namespace vl::test {
namespace {

std::string fixture(const std::string& name) {
    const char* source = std::getenv("VL_SOURCE_DIR");
    return std::string(source ? source : "..") + "/tests/media/" + name;
}

TEST(TsDemuxerFixture, AgreesWithFfprobe) {
    const Bytes ts = readBytes(fixture("ts_demuxer_fixture.ts"));
    const ReferenceCounts counts = expectMatchesProbe(ts, readText(fixture("ts_demuxer_fixture.probe.txt")), 7);
    EXPECT_EQ(counts.video, 38u);  // 1.5 s at 25 frames per second
    EXPECT_GE(counts.audio, 70u);  // 1.5 s at 46.9 frames per second
}

TEST(TsDemuxerFixture, GivesTheSameCallbacksHoweverTheBytesAreCut) {
    const Bytes ts = readBytes(fixture("ts_demuxer_fixture.ts"));
    const std::vector<std::string> whole = eventsFedInBlocks(ts, 0);
    ASSERT_GT(whole.size(), 100u);
    EXPECT_EQ(eventsFedInBlocks(ts, 1316), whole);
    EXPECT_EQ(eventsFedInBlocks(ts, 1), whole);
}

}  // namespace
}  // namespace vl::test
