// The demuxer's packet, table, PES and ADTS rules on hand-built streams.
#include "native/media/ts_demuxer.h"

#include <gtest/gtest.h>

#include <random>

#include "media/ts_demuxer_builder.h"

namespace vl::test {
namespace {

constexpr int kPmtPid = 0x1000;
constexpr int kVideoPid = 0x100;
constexpr int kAudioPid = 0x101;
constexpr std::int64_t kPeriod = std::int64_t{1} << 33;

// A demuxer that has already learnt the usual program (PMT 0x1000, video 0x100, audio 0x101),
// with the callbacks recorded from then on.
struct Fixture {
    TsDemuxer demuxer;
    Recorder record;
    // Continuity is counted per PID, so each PID keeps its own counter across calls. Tests alter
    // these on purpose to make gaps.
    int patCounter = 0;
    int pmtCounter = 0;
    int videoCounter = 0;
    int audioCounter = 0;

    explicit Fixture(bool learn = true) {
        record.attach(demuxer);
        if (learn) {
            feed(packetize(0, patCounter, pat({{1, kPmtPid}}), true));
            feed(packetize(kPmtPid, pmtCounter, pmt({{0x1B, kVideoPid}, {0x0F, kAudioPid}}), true));
            // Forgets the reset reported when the video PID was learnt, so tests count from zero.
            // The new recorder state is attached again before anything else is fed.
            record = Recorder{};
            record.attach(demuxer);
        }
    }
    void feed(const Bytes& bytes) { demuxer.feed(bytes.data(), bytes.size()); }
    void psi(int pid, const Bytes& sections) {
        // Any PID other than 0 uses the PMT counter, so this suits only the PAT and the PMT. Tests
        // that put sections on another PID call packetize with a counter of their own.
        int& counter = pid == 0 ? patCounter : pmtCounter;
        feed(packetize(pid, counter, sections, true));
    }
    void video(const Bytes& pesBytes) { feed(packetize(kVideoPid, videoCounter, pesBytes)); }
    void audio(const Bytes& pesBytes) { feed(packetize(kAudioPid, audioCounter, pesBytes)); }
    // Cuts the PES into packets without feeding them, so a test can drop, repeat or alter some.
    // videoCounter moves past all of them, whether or not they are fed later.
    std::vector<Bytes> videoPackets(const Bytes& pesBytes) {
        return packetList(kVideoPid, videoCounter, pesBytes);
    }
};

// The value depends on the position, so lost or shifted bytes show up in a comparison. i * 7 alone
// repeats every 256 bytes; the i >> 8 term breaks that: with seed 1, byte 0 is 1 and byte 256 is
// 2.
Bytes filled(std::size_t size, std::uint8_t seed) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    return b;
}

// 90 kHz ticks to 100 ns units, 10000000 / 90000 = 1000 / 9. The division cuts towards zero: 1
// gives 111, 9 gives 1000 and -2 gives -222.
std::int64_t ticks(std::int64_t t) { return t * 1000 / 9; }

// The sections in these tests carry CRCs from the builder, so the builder is checked by itself
// first, against the published result for the digits 1 to 9.
TEST(TsDemuxerCrc, BuilderMatchesTheStandardCheckValue) {
    const std::string check = "123456789";
    EXPECT_EQ(crcMpeg2(Bytes(check.begin(), check.end())), 0x0376E6E7u);
}

// ---- Intake

TEST(TsDemuxerIntake, SkipsGarbageBeforeTheFirstSyncByte) {
    Fixture f(false);
    Bytes stream = {0x00, 0x12, 0xFF, 0x46, 0x48};
    int c = 0;
    append(stream, packetize(0, c, pat({{1, kPmtPid}}), true));
    f.feed(stream);
    EXPECT_EQ(f.demuxer.pmtPid, kPmtPid);
}

// The false packet runs from byte 1 and takes 188 bytes: the two stray ones and 186 of the PAT
// packet. Its PID reads as 0x0047, which nobody uses, and the two bytes left over hold no new
// start, so the PMT PID stays at -1.
TEST(TsDemuxerIntake, TakesAStraySyncByteAsAPacketStart) {
    Fixture f(false);
    Bytes stream = {0x00, 0x47, 0x00};  // the stray packet swallows the head of the PAT packet
    int c = 0;
    append(stream, packetize(0, c, pat({{1, kPmtPid}}), true));
    f.feed(stream);
    EXPECT_EQ(f.demuxer.pmtPid, -1);
}

// Zeros hold no sync byte, so nothing here may be kept for later. The block sizes are everything
// at once, just above one chunk, just below one packet, and single bytes.
TEST(TsDemuxerIntake, KeepsPendingBelowOneChunkAndAPacket) {
    Fixture f;
    Bytes garbage(3 * 65536 + 1000, 0x00);
    for (std::size_t block : {garbage.size(), std::size_t{65537}, std::size_t{187}, std::size_t{1}}) {
        for (std::size_t at = 0; at < garbage.size(); at += block) {
            f.demuxer.feed(garbage.data() + at, std::min(block, garbage.size() - at));
            ASSERT_LT(f.demuxer.pending.size(), 188u);
        }
        // Capacity rather than size, because it also shows a buffer that grew for a moment. The
        // bound is one 65536-byte chunk plus the longest incomplete packet, 187 bytes.
        EXPECT_LE(f.demuxer.pending.capacity(), 65536u + 187u);
    }
}

// ---- Packet rules

struct BadPacketCase {
    const char* name;
    PacketOptions options;
};

class TsDemuxerBadPacket : public ::testing::TestWithParam<BadPacketCase> {};

// The PES is 614 bytes with its header and fills four packets. The second is rebuilt with the same
// payload and the expected counter 1, so the altered header bits are the only reason to refuse it.
TEST_P(TsDemuxerBadPacket, ResetsTheStreamAndLosesThePesInProgress) {
    Fixture f;
    std::vector<Bytes> first = f.videoPackets(pes(0xE0, filled(600, 1), 900, false));
    Bytes bad = first[1];
    PacketOptions o = GetParam().options;
    Bytes part(first[1].begin() + 4, first[1].end());
    bad = packet(kVideoPid, 1, part, o);
    f.feed(first[0]);
    f.feed(bad);
    EXPECT_EQ(f.record.resets, 1);
    f.feed(first[2]);  // a counter gap now, since the bad packet's counter was not stored
    // The payloads of packets 2 and 3 have no unit start, so they can't revive the dropped PES.
    // Only the next PES begins a new one.
    f.feed(first[3]);
    const Bytes second = filled(300, 2);
    f.video(pes(0xE0, second, 1800, false));
    f.demuxer.finish();
    ASSERT_EQ(f.record.video.size(), 1u);  // the first PES is gone, the second intact
    EXPECT_EQ(f.record.video[0], second);
}

PacketOptions badOptions(bool error, int scrambling, int control) {
    PacketOptions o;
    o.transportError = error;
    o.scrambling = scrambling;
    o.adaptationControl = control;
    return o;
}

// All three non-zero scrambling values are refused, the reserved 1 included. Adaptation control 0
// announces neither a field nor a payload.
INSTANTIATE_TEST_SUITE_P(Cases, TsDemuxerBadPacket,
                         ::testing::Values(BadPacketCase{"TransportError", badOptions(true, 0, 1)},
                                           BadPacketCase{"ScrambledEven", badOptions(false, 2, 1)},
                                           BadPacketCase{"ScrambledOdd", badOptions(false, 3, 1)},
                                           BadPacketCase{"ReservedOne", badOptions(false, 1, 1)},
                                           BadPacketCase{"NoAdaptationNoPayload", badOptions(false, 0, 0)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TsDemuxerPacket, AdaptationFieldTooLongResetsThePid) {
    Fixture f;
    std::vector<Bytes> packets = f.videoPackets(pes(0xE0, filled(400, 1), 900, false));
    Bytes bad = packets[1];
    // Field and payload both announced, with counter 1 as expected after packet 0, so the length
    // below is the only thing wrong.
    bad[3] = static_cast<std::uint8_t>(0x30 | 1);
    // One too many: 4 + 1 + 184 = 189 bytes, while a packet has 188.
    bad[4] = 184;
    f.feed(packets[0]);
    f.feed(bad);
    EXPECT_EQ(f.record.resets, 1);
    f.feed(packets[2]);
    f.demuxer.finish();
    EXPECT_TRUE(f.record.video.empty());
}

// The second of four packets arrives four times. Each copy has the counter already stored, so it
// counts neither as a gap nor as new payload, and the access unit comes out unchanged.
TEST(TsDemuxerPacket, DropsRepeatedPacketsAnyNumberOfTimes) {
    Fixture f;
    const Bytes au = filled(700, 3);
    std::vector<Bytes> packets = f.videoPackets(pes(0xE0, au, 900, false));
    for (std::size_t i = 0; i < packets.size(); ++i) {
        for (int repeat = 0; repeat < (i == 1 ? 4 : 1); ++repeat) f.feed(packets[i]);
    }
    f.demuxer.finish();
    EXPECT_EQ(f.demuxer.continuityErrors, 0u);
    ASSERT_EQ(f.record.video.size(), 1u);
    EXPECT_EQ(f.record.video[0], au);
}

TEST(TsDemuxerPacket, GapCountsResetsAndStillProcessesThePacket) {
    Fixture f;
    std::vector<Bytes> packets = f.videoPackets(pes(0xE0, filled(700, 4), 900, false));
    f.feed(packets[0]);
    f.feed(packets[2]);  // packet 1 lost: gap, PES dropped, this payload has no unit start
    f.feed(packets[3]);
    // One error, not two: packet 2's counter is stored although its payload is ignored, so packet
    // 3 follows on normally.
    EXPECT_EQ(f.demuxer.continuityErrors, 1u);
    EXPECT_EQ(f.record.resets, 1);

    // A gap on a unit-start packet: the new PES begins with it.
    f.videoCounter = (f.videoCounter + 5) & 0x0F;
    const Bytes au = filled(500, 5);
    f.video(pes(0xE0, au, 1800, false));
    f.demuxer.finish();
    EXPECT_EQ(f.demuxer.continuityErrors, 2u);
    ASSERT_EQ(f.record.video.size(), 1u);
    EXPECT_EQ(f.record.video[0], au);
}

// Counters 9, 1 and 5 on packets without payload must neither count as gaps nor be stored.
// Otherwise packet 1 would be taken for a gap or a duplicate after them, and the PES would be
// lost.
TEST(TsDemuxerPacket, AdaptationOnlyPacketsLeaveTheCounterAlone) {
    Fixture f;
    const Bytes au = filled(700, 6);
    std::vector<Bytes> packets = f.videoPackets(pes(0xE0, au, 900, false));
    PacketOptions adaptationOnly;
    adaptationOnly.adaptationControl = 2;
    f.feed(packets[0]);
    f.feed(packet(kVideoPid, 9, {}, adaptationOnly));
    f.feed(packet(kVideoPid, 1, {}, adaptationOnly));  // would be a duplicate if it counted
    PacketOptions fullField;                           // payload flag set, but no payload room
    fullField.adaptationControl = 3;
    f.feed(packet(kVideoPid, 5, {}, fullField));
    for (std::size_t i = 1; i < packets.size(); ++i) f.feed(packets[i]);
    f.demuxer.finish();
    EXPECT_EQ(f.demuxer.continuityErrors, 0u);
    ASSERT_EQ(f.record.video.size(), 1u);
    EXPECT_EQ(f.record.video[0], au);
}

// The 314-byte PES uses counters 0 and 1, so 2 would come next. After the flag, 11 is accepted
// with no continuity error, but the unfinished PES is still given up.
TEST(TsDemuxerPacket, DiscontinuityAcceptsAnyNextCounter) {
    Fixture f;
    f.video(pes(0xE0, filled(300, 7), 900, false));
    PacketOptions flag;
    flag.adaptationControl = 2;
    flag.discontinuity = true;
    f.feed(packet(kVideoPid, 0, {}, flag));  // adaptation only, still takes effect
    EXPECT_EQ(f.record.resets, 1);           // the PES in progress is dropped
    f.videoCounter = 11;
    const Bytes au = filled(300, 8);
    f.video(pes(0xE0, au, 1800, false));
    f.demuxer.finish();
    EXPECT_EQ(f.demuxer.continuityErrors, 0u);
    ASSERT_EQ(f.record.video.size(), 1u);
    EXPECT_EQ(f.record.video[0], au);
}

// Packet 0 holds the start code and PES header and is left out. The rest can't be placed, so even
// finish has nothing to deliver.
TEST(TsDemuxerPacket, IgnoresStreamPayloadBeforeTheFirstUnitStart) {
    Fixture f;
    std::vector<Bytes> packets = f.videoPackets(pes(0xE0, filled(700, 9), 900, true));
    for (std::size_t i = 1; i < packets.size(); ++i) f.feed(packets[i]);
    f.demuxer.finish();
    EXPECT_TRUE(f.record.video.empty());
}

TEST(TsDemuxerPacket, DropsNullAndUnknownPids) {
    Fixture f;
    // A well-formed PES, so the PID is the only reason to drop it.
    Bytes junk = pes(0xE0, filled(100, 1), 900);
    int c = 0;
    f.feed(packetize(0x1FFF, c, junk));
    f.feed(packetize(0x200, c, junk));
    f.demuxer.finish();
    EXPECT_TRUE(f.record.events.empty());
}

// ---- Sections

TEST(TsDemuxerSection, AssemblesASectionSpanningPackets) {
    Fixture f(false);
    f.psi(0, pat({{1, kPmtPid}}));
    // 500 bytes of program info bring the section to 526 bytes with its CRC, which takes three
    // packets. The parser must also skip this info to reach the stream entries.
    const Bytes longInfo(500, 0x55);
    f.psi(kPmtPid, pmt({{0x1B, kVideoPid}, {0x0F, kAudioPid}}, kVideoPid, longInfo));
    EXPECT_EQ(f.demuxer.videoPid, kVideoPid);
    EXPECT_EQ(f.demuxer.audioPid, kAudioPid);
}

// A good first PAT is replaced by the second; a bad one is passed over by its length, and the
// parse goes on behind it. Both cases therefore end at 0x1002, and a bad PAT alone leaves -1.
TEST(TsDemuxerSection, ParsesTwoSectionsInOnePacketAndSkipsABadCrc) {
    struct Case {
        bool firstGood;
        int expected;
    };
    for (Case c : {Case{true, 0x1002}, Case{false, 0x1002}}) {
        Fixture f(false);
        Bytes both = pat({{1, 0x1001}}, c.firstGood);
        append(both, pat({{1, 0x1002}}));
        f.psi(0, both);
        EXPECT_EQ(f.demuxer.pmtPid, c.expected);
    }
    Fixture f(false);
    f.psi(0, pat({{1, 0x1001}}, false));
    EXPECT_EQ(f.demuxer.pmtPid, -1);
}

// Both sections share one packet, so the PMT is reached in the same parse that has just learnt the
// PMT PID. It is used although it came on PID 0.
TEST(TsDemuxerSection, PmtOnPidZeroAfterAPatIsUsed) {
    Fixture f(false);
    Bytes both = pat({{1, kPmtPid}});
    append(both, pmt({{0x1B, kVideoPid}}));
    f.psi(0, both);
    EXPECT_EQ(f.demuxer.pmtPid, kPmtPid);
    EXPECT_EQ(f.demuxer.videoPid, kVideoPid);
}

TEST(TsDemuxerSection, SkipsASectionThatIsNotCurrentWithoutTestingItsCrc) {
    Fixture f(false);
    // Program 1 on PID 0x1001, with the three reserved bits set above the 13-bit PID: 0xF0, 0x01.
    Bytes body = {0x00, 0x01, 0xE0 | (0x1001 >> 8), 0x1001 & 0xFF};
    Bytes both = section(0x00, body, false);
    append(both, pat({{1, 0x1002}}));
    f.psi(0, both);
    EXPECT_EQ(f.demuxer.pmtPid, 0x1002);
}

TEST(TsDemuxerSection, OversizedSectionEmptiesTheBuffer) {
    struct Case {
        int sectionLength;
        int expected;
    };
    // A header announcing 1022 (total 1025) discards the PAT behind it; a total below 12 too.
    for (Case c : {Case{1022, -1}, Case{8, -1}}) {
        Fixture f(false);
        Bytes bytes = {0x00, static_cast<std::uint8_t>(0xB0 | (c.sectionLength >> 8)),
                       static_cast<std::uint8_t>(c.sectionLength)};
        append(bytes, pat({{1, kPmtPid}}));
        f.psi(0, bytes);
        EXPECT_EQ(f.demuxer.pmtPid, c.expected) << c.sectionLength;
        EXPECT_TRUE(f.demuxer.sectionBuffers[0].empty());
    }
}

// A table id of 0xFF marks stuffing up to the end of the packet. The second PAT would have moved
// the PMT PID to 0x1002, so 0x1000 shows that it was not read.
TEST(TsDemuxerSection, StuffingEndsTheParseAndEmptiesTheEntry) {
    Fixture f(false);
    Bytes bytes = pat({{1, kPmtPid}});
    bytes.push_back(0xFF);
    append(bytes, pat({{1, 0x1002}}));  // behind stuffing: never read
    f.psi(0, bytes);
    EXPECT_EQ(f.demuxer.pmtPid, kPmtPid);
    EXPECT_TRUE(f.demuxer.sectionBuffers[0].empty());
}

TEST(TsDemuxerSection, PointerFieldCompletesThePreviousSection) {
    struct Case {
        bool nextGood;
        int expected;
    };
    for (Case c : {Case{true, 0x1002}, Case{false, 0x1001}}) {
        Fixture f(false);
        std::vector<Program> programs = {{1, 0x1001}};
        // 49 programs make the PAT 8 + 49 * 4 + 4 = 208 bytes, too long for one packet. The extra
        // entries only add length, as the first program is the one taken.
        for (int i = 2; i < 50; ++i) programs.push_back({i, 0x1500 + i});
        const Bytes a = pat(programs);
        ASSERT_GT(a.size(), 183u);
        Bytes first = {0};
        first.insert(first.end(), a.begin(), a.begin() + 183);
        PacketOptions start;
        start.unitStart = true;
        start.stuffWithAdaptation = false;
        f.feed(packet(0, 0, first, start));
        EXPECT_EQ(f.demuxer.pmtPid, -1);

        const std::size_t tail = a.size() - 183;
        // The first packet held the pointer and 183 section bytes, so 208 - 183 = 25 remain. The
        // pointer value 25 says that they belong to the old section and that a new one starts
        // behind them.
        Bytes second = {static_cast<std::uint8_t>(tail)};
        second.insert(second.end(), a.begin() + 183, a.end());
        append(second, pat({{1, 0x1002}}, c.nextGood));
        f.feed(packet(0, 1, second, start));
        // When the second PAT has a bad CRC, 0x1001 can only come from the first, which proves
        // that the bytes before the pointer target completed it.
        EXPECT_EQ(f.demuxer.pmtPid, c.expected);
    }
}

TEST(TsDemuxerSection, PointerBeyondThePayloadIgnoresThePacket) {
    Fixture f(false);
    // The payload is 184 bytes with the pointer at 0, so 183 points at 1 + 183 = 184, just past
    // the end. The packet is refused before a buffer entry is made for the PID.
    Bytes payload = {183};
    append(payload, pat({{1, kPmtPid}}));
    PacketOptions start;
    start.unitStart = true;
    start.stuffWithAdaptation = false;
    f.feed(packet(0, 0, payload, start));
    EXPECT_EQ(f.demuxer.pmtPid, -1);
    EXPECT_EQ(f.demuxer.sectionBuffers.count(0), 0u);
}

// The bytes are a complete PAT, but without the unit-start flag they count as the rest of a
// section whose beginning was not seen.
TEST(TsDemuxerSection, IgnoresContinuationWithoutAStartedSection) {
    Fixture f(false);
    Bytes payload = pat({{1, kPmtPid}});
    PacketOptions noStart;
    noStart.stuffWithAdaptation = false;
    f.feed(packet(0, 0, payload, noStart));
    EXPECT_EQ(f.demuxer.pmtPid, -1);
}

struct PatCase {
    const char* name;
    std::vector<Program> programs;
    int expected;
};

class TsDemuxerPat : public ::testing::TestWithParam<PatCase> {};

TEST_P(TsDemuxerPat, TakesTheFirstRealProgramWhenItsPidIsValid) {
    Fixture f(false);
    f.psi(0, pat(GetParam().programs));
    EXPECT_EQ(f.demuxer.pmtPid, GetParam().expected);
}

// Valid PIDs run from 32 to 8190. Program 0 names the network PID and is passed over, but an
// invalid PID on the first real program ends the search: the good entry after it isn't tried.
INSTANTIATE_TEST_SUITE_P(
    Cases, TsDemuxerPat,
    ::testing::Values(PatCase{"First", {{1, 0x1000}, {2, 0x1001}}, 0x1000},
                      PatCase{"SkipsNetworkPid", {{0, 0x0010}, {3, 0x1001}}, 0x1001},
                      PatCase{"Lowest", {{1, 32}}, 32}, PatCase{"Highest", {{1, 8190}}, 8190},
                      PatCase{"Pid31StopsTheWalk", {{1, 31}, {2, 0x1000}}, -1},
                      PatCase{"Pid8191StopsTheWalk", {{1, 8191}, {2, 0x1000}}, -1},
                      PatCase{"NoPrograms", {}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Entries take effect one after another, so the video PID goes from -1 to 0x100 and then to 0x102,
// with a reset each time. Assigning the audio PID reports none, which keeps the count at 2.
TEST(TsDemuxerPmt, LastH264EntryWinsAfterResettingTheFirst) {
    Fixture f(false);
    f.psi(0, pat({{1, kPmtPid}}));
    f.psi(kPmtPid, pmt({{0x1B, 0x100}, {0x1B, 0x102}, {0x0F, 0x101}}));
    EXPECT_EQ(f.demuxer.videoPid, 0x102);
    EXPECT_EQ(f.demuxer.audioPid, 0x101);
    EXPECT_EQ(f.record.resets, 2);  // the first assignment from -1, then the move off 0x100
}

// Refused are the PMT's own PID, the PIDs 31 and 8191 outside the valid range, and stream type
// 0x02. The audio entry may take 0x100 because no video PID was accepted before it.
TEST(TsDemuxerPmt, SkipsInvalidEntries) {
    Fixture f(false);
    f.psi(0, pat({{1, kPmtPid}}));
    f.psi(kPmtPid, pmt({{0x1B, kPmtPid}, {0x1B, 31}, {0x1B, 8191}, {0x0F, kVideoPid}, {0x02, 0x300}}));
    EXPECT_EQ(f.demuxer.videoPid, -1);
    EXPECT_EQ(f.demuxer.audioPid, kVideoPid);
    f.psi(kPmtPid, pmt({{0x1B, kVideoPid}}));  // already the audio PID
    EXPECT_EQ(f.demuxer.videoPid, -1);
}

TEST(TsDemuxerPmt, PidThatALaterPmtDropsStaysInUse) {
    Fixture f;
    // This PMT lists audio only. The demuxer keeps the video PID it has and reports no reset, so a
    // stream left out of a later table keeps its state.
    f.psi(kPmtPid, pmt({{0x0F, kAudioPid}}));
    EXPECT_EQ(f.demuxer.videoPid, kVideoPid);
    EXPECT_EQ(f.record.resets, 0);
}

TEST(TsDemuxerPmt, PatMovingThePmtOntoAStreamPidStaysSafe) {
    for (int moved : {kVideoPid, kAudioPid}) {
        SCOPED_TRACE(moved);
        Fixture f;
        f.psi(0, pat({{1, moved}}));
        ASSERT_EQ(f.demuxer.pmtPid, moved);
        // Both sections arrive on the PID whose reset erases the section buffer being parsed.
        Bytes sections = pmt({{0x1B, 0x200}, {0x0F, 0x202}});
        // Differs from the first PMT only in the audio PID, 0x201 instead of 0x202. That makes it
        // visible whether the parse survived the reset caused by the first.
        append(sections, pmt({{0x1B, 0x200}, {0x0F, 0x201}}));
        append(sections, Bytes{0x02, 0xB0, 0x40});  // the head of a third, left incomplete
        int c = moved == kVideoPid ? f.videoCounter : f.audioCounter;
        f.feed(packetize(moved, c, sections, true));
        EXPECT_EQ(f.demuxer.videoPid, 0x200);
        EXPECT_EQ(f.demuxer.audioPid, 0x201);  // the parse went on after the reset
        // The incomplete third section must not be stored again under the old PID, whose entry the
        // reset has erased.
        EXPECT_EQ(f.demuxer.sectionBuffers.count(moved), 0u);

        const Bytes au = filled(400, 1);
        int vc = 0, ac = 0;
        f.feed(packetize(0x200, vc, pes(0xE0, au, 900)));
        f.feed(packetize(0x201, ac, pes(0xC0, adts(filled(20, 2)), 900)));
        ASSERT_EQ(f.record.video.size(), 1u);
        EXPECT_EQ(f.record.video[0], au);
        EXPECT_EQ(f.record.audio.size(), 1u);
    }
}

// ---- PES

TEST(TsDemuxerPes, DeliversUnboundedVideoAtTheNextUnitStartAndAtFinish) {
    Fixture f;
    const Bytes au = filled(1000, 1);
    f.video(pes(0xE0, au, 900, false));
    EXPECT_TRUE(f.record.video.empty());
    f.video(pes(0xE0, filled(10, 2), 1800, false));
    ASSERT_EQ(f.record.video.size(), 1u);
    EXPECT_EQ(f.record.video[0], au);
    // 900 ticks of 90 kHz are 10 ms, or 100000 units of 100 ns.
    EXPECT_EQ(f.record.videoPts[0], 100000);
    f.demuxer.finish();
    ASSERT_EQ(f.record.video.size(), 2u);
    EXPECT_EQ(f.record.videoPts[1], 200000);
    f.demuxer.finish();
    EXPECT_EQ(f.record.video.size(), 2u);
}

TEST(TsDemuxerPes, CutsABoundedPacketWhereItsLengthEnds) {
    Fixture f;
    Bytes frames = adts(filled(100, 3));
    append(frames, adts(filled(50, 4)));
    Bytes data = pes(0xC0, frames, 90000);
    append(data, adts(filled(20, 5)));  // behind the PES length: ignored
    f.audio(data);
    ASSERT_EQ(f.record.audio.size(), 2u);  // at once, without waiting for a unit start
    // An empty buffer shows that the frame behind the PES length was cut off before the ADTS scan,
    // not merely left undelivered.
    EXPECT_TRUE(f.demuxer.adtsBuffer.empty());
    // Later packets without a unit start are ignored until the next PES begins.
    f.feed(packet(kAudioPid, f.audioCounter, adts(filled(30, 6))));
    f.demuxer.finish();
    EXPECT_EQ(f.record.audio.size(), 2u);
}

// The 8388608-byte limit covers the PES header too. With its 14 bytes this one is too long by 14,
// so it is dropped with a single reset, and its later packets count as payload without a start.
TEST(TsDemuxerPes, VideoOverflowDropsThePesAndResets) {
    Fixture f;
    Bytes huge = pes(0xE0, filled(8388608, 1), 900, false);
    f.video(huge);
    EXPECT_EQ(f.record.resets, 1);
    // Tests the capacity, so a buffer that doubles past the limit while growing would fail as
    // well.
    EXPECT_LE(f.demuxer.videoPes.bytes.capacity(), 8388608u);
    EXPECT_FALSE(f.demuxer.videoPes.active);
    // The PES goes on and on without a unit start: nothing more is kept or reported.
    for (int i = 0; i < 20000; ++i) f.feed(packet(kVideoPid, f.videoCounter++, filled(184, 3)));
    EXPECT_EQ(f.record.resets, 1);
    EXPECT_TRUE(f.demuxer.videoPes.bytes.empty());
    f.demuxer.finish();
    EXPECT_TRUE(f.record.video.empty());

    // The largest PES that fits is still delivered.
    Bytes fits = pes(0xE0, filled(8388608 - 14, 2), 900, false);
    ASSERT_EQ(fits.size(), 8388608u);
    f.video(fits);
    f.demuxer.finish();
    ASSERT_EQ(f.record.video.size(), 1u);
    EXPECT_EQ(f.record.video[0].size(), 8388608u - 14);
}

TEST(TsDemuxerPes, AudioOverflowDropsSilently) {
    Fixture f;
    Bytes start = adts(filled(200, 1));
    start.resize(start.size() - 50);  // an incomplete frame waits in adtsBuffer
    f.audio(pes(0xC0, start, 900));
    const std::size_t waiting = f.demuxer.adtsBuffer.size();
    ASSERT_GT(waiting, 0u);
    // With the 14-byte header this is 65543 bytes, one above the limit. Unlike video, audio
    // reports no reset, and the incomplete frame from the PES before stays in adtsBuffer.
    f.audio(pes(0xC0, filled(65542 - 14 + 1, 2), 1800, false));
    EXPECT_FALSE(f.demuxer.audioPes.active);
    EXPECT_EQ(f.demuxer.adtsBuffer.size(), waiting);
    EXPECT_TRUE(f.record.events.empty());

    Bytes fits = pes(0xC0, filled(65542 - 14, 2), 1800, false);
    ASSERT_EQ(fits.size(), 65542u);
    f.audio(fits);
    // Exactly at the limit the PES is kept. It has no length, so it stays active until a unit
    // start or finish ends it.
    EXPECT_TRUE(f.demuxer.audioPes.active);
}

struct HeaderCase {
    const char* name;
    int byte;       // index to change in a PES with PTS 900, or -1 to cut it
    int value;
    // 0 leaves the length alone. The cut comes after the byte change, so one case can use both.
    std::size_t cutTo;
    bool delivered;
    // -1 stands for a picture delivered without a usable time.
    std::int64_t pts;  // when delivered
};

class TsDemuxerPesHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(TsDemuxerPesHeader, ChecksTheHeaderAndThePts) {
    const HeaderCase c = GetParam();
    Fixture f;
    Bytes p = pes(0xE0, filled(10, 1), 900, false);
    if (c.byte >= 0) p[static_cast<std::size_t>(c.byte)] = static_cast<std::uint8_t>(c.value);
    if (c.cutTo > 0) p.resize(c.cutTo);
    f.video(p);
    f.demuxer.finish();
    if (!c.delivered) {
        EXPECT_TRUE(f.record.video.empty());
        return;
    }
    ASSERT_EQ(f.record.video.size(), 1u);
    EXPECT_EQ(f.record.videoPts[0], c.pts);
    // A PES without a valid PTS must leave lastPts untouched, since the next PTS is unwrapped
    // against it.
    EXPECT_EQ(f.demuxer.lastPts, c.pts < 0 ? -1 : 900);
}

// The PTS 900 lies in bytes 9 to 13, and the lowest bit of bytes 9, 11 and 13 is a marker that
// must be 1: byte 13 is normally 0x09, and 0x08 clears it. A header length of 4 is too short for
// the five PTS bytes. Such faults cost only the time; a bad start code, no optional header, or no
// payload costs the whole picture.
INSTANTIATE_TEST_SUITE_P(
    Cases, TsDemuxerPesHeader,
    ::testing::Values(HeaderCase{"Valid", -1, 0, 0, true, 100000},
                      HeaderCase{"NoPtsFlag", 7, 0x00, 0, true, -1},
                      HeaderCase{"Marker9", 9, 0x20, 0, true, -1},
                      HeaderCase{"Marker11", 11, 0x00, 0, true, -1},
                      HeaderCase{"Marker13", 13, 0x08, 0, true, -1},
                      HeaderCase{"HeaderTooShortForPts", 8, 4, 0, true, -1},
                      HeaderCase{"BadStartCode", 2, 0x02, 0, false, 0},
                      HeaderCase{"NoOptionalHeader", 6, 0x40, 0, false, 0},
                      HeaderCase{"NoPayload", -1, 0, 14, false, 0},
                      HeaderCase{"TooShort", 8, 0, 8, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnwrapCase {
    const char* name;
    std::vector<std::int64_t> raw;
    std::vector<std::int64_t> times;
};

class TsDemuxerUnwrap : public ::testing::TestWithParam<UnwrapCase> {};

// A 33-bit value fits the timeline once per period, and the demuxer picks the place closest to the
// last PTS. The first is taken as it is. Each picture is unbounded, so it comes out when the next
// begins, the last one at finish.
TEST_P(TsDemuxerUnwrap, PlacesEachPtsNearestTheLast) {
    Fixture f;
    for (std::int64_t raw : GetParam().raw) f.video(pes(0xE0, filled(10, 1), raw, false));
    f.demuxer.finish();
    EXPECT_EQ(f.record.videoPts, GetParam().times);
}

// After 5, the raw value kPeriod - 2 is nearer as -2, which gives -222. A step of exactly 2^32
// counts as forward; one tick more counts as back, to 1 - 2^32. In TwoWraps the place found so far
// carries into the next step, up to 2 * kPeriod.
INSTANTIATE_TEST_SUITE_P(
    Cases, TsDemuxerUnwrap,
    ::testing::Values(
        UnwrapCase{"ForwardOverTheWrap", {kPeriod - 2, 5}, {ticks(kPeriod - 2), ticks(kPeriod + 5)}},
        UnwrapCase{"BackOverTheWrapGoesNegative", {5, kPeriod - 2, 9}, {ticks(5), -222, 1000}},
        UnwrapCase{"HalfPeriodStaysAhead", {0, std::int64_t{1} << 32}, {0, ticks(std::int64_t{1} << 32)}},
        UnwrapCase{"BeyondHalfPeriodGoesBack",
                   {0, (std::int64_t{1} << 32) + 1},
                   {0, ticks((std::int64_t{1} << 32) + 1 - kPeriod)}},
        UnwrapCase{"TwoWraps",
                   {kPeriod - 9, 0, std::int64_t{1} << 32, kPeriod - 9, 0},
                   {ticks(kPeriod - 9), ticks(kPeriod), ticks(kPeriod + (std::int64_t{1} << 32)),
                    ticks(2 * kPeriod - 9), ticks(2 * kPeriod)}},
        UnwrapCase{"OneTick", {1, 9}, {111, 1000}}),
    [](const auto& info) { return std::string(info.param.name); });

// The audio PTS 900 is the first on its PID, yet it lands at kPeriod + 900, because it is compared
// with the video PTS just before the wrap. Separate timelines would put the audio a whole period
// behind.
TEST(TsDemuxerPes, AudioAndVideoShareOneTimeline) {
    Fixture f;
    f.video(pes(0xE0, filled(10, 1), kPeriod - 900));
    f.audio(pes(0xC0, adts(filled(20, 2)), 900));
    ASSERT_EQ(f.record.audio.size(), 1u);
    EXPECT_EQ(f.record.audio[0].pts, ticks(kPeriod + 900));
}

// ---- ADTS

TEST(TsDemuxerAdts, FramesAdvanceByTheirDurationFromThePesTime) {
    Fixture f;
    Bytes frames = adts(filled(100, 3));
    append(frames, adts(filled(50, 4)));
    f.audio(pes(0xC0, frames, 90000));
    ASSERT_EQ(f.record.audio.size(), 2u);
    EXPECT_EQ(f.record.audio[0].pts, 10000000);
    // A frame is 1024 samples: 1024 * 10000000 / 48000 = 213333 units of 100 ns, fraction dropped.
    // The second frame is at 10213333, and the third, further down, at 10426666.
    EXPECT_EQ(f.record.audio[1].pts, 10000000 + 10240000000 / 48000);
    EXPECT_EQ(f.record.audio[0].data, filled(100, 3));
    EXPECT_EQ(f.record.audio[1].data, filled(50, 4));

    // Without a PTS the time runs on from the previous frames.
    f.audio(pes(0xC0, adts(filled(10, 5)), std::nullopt));
    ASSERT_EQ(f.record.audio.size(), 3u);
    EXPECT_EQ(f.record.audio[2].pts, 10000000 + 2 * (10240000000 / 48000));
}

// A frame begun in one PES and completed in the next takes the time of the PES that completes it:
// 18000 ticks give 2000000. If that PES has no PTS, the time runs on from the small frame before:
// 1000000 + 213333 = 1213333.
TEST(TsDemuxerAdts, FrameSplitAcrossPesPacketsTakesTheSecondTime) {
    for (bool secondHasPts : {true, false}) {
        Fixture f;
        const Bytes frame = adts(filled(300, 1));
        Bytes first = adts(filled(10, 2));
        first.insert(first.end(), frame.begin(), frame.begin() + 100);
        f.audio(pes(0xC0, first, 9000));
        ASSERT_EQ(f.record.audio.size(), 1u);
        const Bytes rest(frame.begin() + 100, frame.end());
        f.audio(pes(0xC0, rest, secondHasPts ? std::optional<std::int64_t>(18000) : std::nullopt));
        ASSERT_EQ(f.record.audio.size(), 2u);
        EXPECT_EQ(f.record.audio[1].data, filled(300, 1));
        EXPECT_EQ(f.record.audio[1].pts, secondHasPts ? 2000000 : 1000000 + 10240000000 / 48000);
    }
}

// The first frame is at 0, so the time of the second is exactly one frame duration at the rate in
// question. At index 12, 7350 Hz, that is 1393197.
TEST(TsDemuxerAdts, EveryRateIndexHasItsRateAndDuration) {
    const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
    for (int index = 0; index <= 12; ++index) {
        Fixture f;
        Bytes frames = adts(filled(40, 1), index, 1);
        append(frames, adts(filled(40, 2), index, 1));
        f.audio(pes(0xC0, frames, 0));
        ASSERT_EQ(f.record.audio.size(), 2u) << index;
        EXPECT_EQ(f.record.audio[1].sampleRate, rates[index]);
        EXPECT_EQ(f.record.audio[1].sampleRateIndex, index);
        EXPECT_EQ(f.record.audio[1].channels, 1);
        EXPECT_EQ(f.record.audio[1].pts, 10240000000 / rates[index]);
    }
}

TEST(TsDemuxerAdts, FrameWithCrcLosesNineHeaderBytes) {
    Fixture f;
    // Rate index 4 is 44100 Hz. The CRC adds two bytes to the seven of the header; if they were
    // not removed, they would appear at the front of the data.
    f.audio(pes(0xC0, adts(filled(64, 1), 4, 2, true), 0));
    ASSERT_EQ(f.record.audio.size(), 1u);
    EXPECT_EQ(f.record.audio[0].data, filled(64, 1));
    EXPECT_EQ(f.record.audio[0].sampleRate, 44100);
}

struct SkippedFrameCase {
    const char* name;
    Bytes frame;
};

class TsDemuxerAdtsSkipped : public ::testing::TestWithParam<SkippedFrameCase> {};

// The good frame behind the skipped one must get time 0, so a skipped frame doesn't advance the
// clock. The filler 0x11 holds no 0xFF, so the scan can't find a false frame start inside it.
TEST_P(TsDemuxerAdtsSkipped, SkipsFramesThatAreNotPlainAacLc) {
    Fixture f;
    Bytes data = GetParam().frame;
    append(data, adts(filled(30, 9)));
    f.audio(pes(0xC0, data, 0));
    ASSERT_EQ(f.record.audio.size(), 1u);
    EXPECT_EQ(f.record.audio[0].data, filled(30, 9));
    EXPECT_EQ(f.record.audio[0].pts, 0);
}

// The arguments after the data are rate index, channels, CRC flag, profile and extra blocks. Only
// profile 1 with a single block and one or two channels is accepted. 13 is the first index without
// a rate.
INSTANTIATE_TEST_SUITE_P(
    Cases, TsDemuxerAdtsSkipped,
    ::testing::Values(SkippedFrameCase{"Mono0", adts(Bytes(20, 0x11), 3, 0)},
                      SkippedFrameCase{"Channels6", adts(Bytes(20, 0x11), 3, 6)},
                      SkippedFrameCase{"Main", adts(Bytes(20, 0x11), 3, 2, false, 0)},
                      SkippedFrameCase{"Ssr", adts(Bytes(20, 0x11), 3, 2, false, 2)},
                      SkippedFrameCase{"Ltp", adts(Bytes(20, 0x11), 3, 2, false, 3)},
                      SkippedFrameCase{"TwoBlocks", adts(Bytes(20, 0x11), 3, 2, false, 1, 1)},
                      SkippedFrameCase{"RateIndex13", adts(Bytes(20, 0x11), 13, 2)},
                      SkippedFrameCase{"Layer1", [] {
                                           Bytes b = adts(Bytes(20, 0x11));
                                           // Sets one of the two layer bits, which are 0 in every
                                           // valid ADTS header.
                                           b[1] |= 0x02;
                                           return b;
                                       }()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TsDemuxerAdts, IncompleteFrameWaitsAndGarbageStaysBounded) {
    Fixture f;
    std::mt19937 random(7);
    for (int i = 0; i < 40; ++i) {
        Bytes garbage(3000);
        // Clearing the lowest bit rules out 0xFF, so no sync word can begin here. The 40 rounds
        // bring 120000 bytes, far above the 8192 that may stay.
        for (auto& b : garbage) b = static_cast<std::uint8_t>(random() & 0xFE);  // never 0xFF
        f.audio(pes(0xC0, garbage, std::nullopt));
        EXPECT_LE(f.demuxer.adtsBuffer.size(), 8192u);
    }
    // A header announcing a long frame keeps the scan waiting there.
    Bytes longFrame = adts(filled(8000, 1));
    f.audio(pes(0xC0, Bytes(longFrame.begin(), longFrame.begin() + 4000), std::nullopt));
    // Exactly 4000 bytes means that the garbage is gone and the header stands at the front. The
    // announced 8007 bytes fit under the largest length the 13-bit field can hold, 8191.
    EXPECT_EQ(f.demuxer.adtsBuffer.size(), 4000u);
    f.audio(pes(0xC0, Bytes(longFrame.begin() + 4000, longFrame.end()), std::nullopt));
    ASSERT_EQ(f.record.audio.size(), 1u);
    EXPECT_EQ(f.record.audio[0].data, filled(8000, 1));
}

// ---- Resets and memory

TEST(TsDemuxerMemory, EndlessGarbageStaysBounded) {
    Fixture f;
    std::mt19937 random(11);
    Bytes garbage(1 << 20);
    for (int round = 0; round < 4; ++round) {
        for (auto& b : garbage) b = static_cast<std::uint8_t>(random());
        // Packet-shaped garbage on the known PIDs reaches the PES and section paths too.
        for (std::size_t at = 0; at + 188 <= garbage.size(); at += 188 * 3) {
            garbage[at] = 0x47;
            const int pids[] = {0, kPmtPid, kVideoPid, kAudioPid};
            // Every third packet is shaped, and as 3 and 4 share no factor, the index still goes
            // through all four PIDs: 0, 3, 2, 1.
            const int pid = pids[(at / 188) % 4];
            // Keeps the random unit-start bit but clears the transport-error bit. Together with
            // the payload-only, unscrambled control byte below, this lets the packets past the
            // header checks.
            garbage[at + 1] = static_cast<std::uint8_t>((garbage[at + 1] & 0x40) | (pid >> 8));
            garbage[at + 2] = static_cast<std::uint8_t>(pid);
            garbage[at + 3] = static_cast<std::uint8_t>(0x10 | (garbage[at + 3] & 0x0F));
        }
        f.feed(garbage);
        EXPECT_LT(f.demuxer.pending.size(), 188u);
        EXPECT_LE(f.demuxer.adtsBuffer.size(), 8192u);
        EXPECT_LE(f.demuxer.audioPes.bytes.size(), 65542u);
        EXPECT_LE(f.demuxer.videoPes.bytes.capacity(), 8388608u);
        // A section longer than 1024 bytes empties its buffer, so at most one more packet payload,
        // 184 bytes, can lie on top.
        for (const auto& [pid, bytes] : f.demuxer.sectionBuffers) EXPECT_LE(bytes.size(), 1024u + 184u) << pid;
    }
}

// Neither PES has a length, so both wait until finish, which closes video first and audio second.
// The PIDs learnt and the last PTS, here the audio's 1800, remain for further input.
TEST(TsDemuxerFinish, FlushesVideoThenAudioAndKeepsTheState) {
    Fixture f;
    f.video(pes(0xE0, filled(50, 1), 900, false));
    f.audio(pes(0xC0, adts(filled(30, 2)), 1800, false));
    EXPECT_TRUE(f.record.events.empty());
    f.demuxer.finish();
    ASSERT_EQ(f.record.events.size(), 2u);
    EXPECT_EQ(f.record.events[0][0], 'V');
    EXPECT_EQ(f.record.events[1][0], 'A');
    EXPECT_EQ(f.demuxer.videoPid, kVideoPid);
    EXPECT_EQ(f.demuxer.lastPts, 1800);
}

// No callback is set at all. The two audio frames are still parsed, and audioPts moves on by 2 *
// 213333 = 426666, so the clock doesn't depend on anyone listening.
TEST(TsDemuxerCallbacks, EmptyCallbacksAreSkippedAndTimeStillAdvances) {
    TsDemuxer d;
    int p = 0, m = 0, v = 0, a = 0;
    Bytes s = packetize(0, p, pat({{1, kPmtPid}}), true);
    append(s, packetize(kPmtPid, m, pmt({{0x1B, kVideoPid}, {0x0F, kAudioPid}}), true));
    append(s, packetize(kVideoPid, v, pes(0xE0, filled(10, 1), 900)));
    Bytes frames = adts(filled(10, 1));
    append(frames, adts(filled(10, 2)));
    append(s, packetize(kAudioPid, a, pes(0xC0, frames, 0)));
    d.feed(s.data(), s.size());
    d.finish();
    EXPECT_EQ(d.audioPts, 2 * (10240000000 / 48000));
}

// The exception passes through finish to the caller. The PES is already emptied and inactive by
// then, so a later finish can't deliver the same picture again.
TEST(TsDemuxerCallbacks, CallbackExceptionsReachTheCaller) {
    Fixture f;
    f.demuxer.onVideo = [](const Bytes&, std::int64_t) { throw std::runtime_error("decoder failed"); };
    f.video(pes(0xE0, filled(10, 1), 900, false));
    EXPECT_THROW(f.demuxer.finish(), std::runtime_error);
    EXPECT_TRUE(f.demuxer.videoPes.bytes.empty());
    EXPECT_FALSE(f.demuxer.videoPes.active);
}

}  // namespace
}  // namespace vl::test
