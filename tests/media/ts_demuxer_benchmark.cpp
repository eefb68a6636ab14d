// Demux throughput on a multi-megabyte ffmpeg stream, next to ffmpeg's own demuxer on the same file
// and to a plain memcpy of the same bytes; prints the ratios at the end.
//   build/bench/tests/media/ts_demuxer_benchmark [--benchmark_filter=...]
// VL_BENCH_TS=file.ts uses that stream instead of making one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "native/media/ts_demuxer.h"

namespace {

namespace fs = std::filesystem;

// Runs the command through the shell and returns what it wrote to standard output; error text is
// captured only where the command itself ends in 2>&1. A non-zero exit status becomes an exception
// that carries the collected output.
std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("Cannot run " + command);
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    // The loop above has read to end of file, so the child could write everything before pclose
    // waits for it and returns its status.
    if (pclose(pipe) != 0) throw std::runtime_error("Failed: " + command + "\n" + output);
    return output;
}

// The input that all benchmarks share, held in memory so that disk reads stay out of the demuxer
// and memcpy timings. madeDir stays empty when VL_BENCH_TS names the file, which keeps the
// destructor from deleting anything of the user's.
struct Stream {
    fs::path path;
    fs::path madeDir;
    std::vector<std::uint8_t> bytes;

    Stream() {
        if (const char* given = std::getenv("VL_BENCH_TS")) {
            path = given;
        } else {
            // mkdtemp replaces the X characters in place, so this has to be a writable array and
            // not a pointer to a literal.
            char pattern[] = "/tmp/vistrel-ts-bench.XXXXXX";
            if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
            madeDir = pattern;
            path = madeDir / "stream.ts";
            // About the headset's stream: 720p H.264 at 8 Mbit/s with 48 kHz stereo AAC, 20 s.
            run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30 "
                "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 20 -ac 2 -c:v libx264 -preset ultrafast "
                "-b:v 8M -maxrate 8M -bufsize 4M -g 60 -c:a aac -b:a 128k -f mpegts " + path.string());
        }
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A file that could not be opened also ends up here, because reading from the failed
        // stream yields no bytes.
        if (bytes.empty()) throw std::runtime_error("Empty stream " + path.string());
    }
    ~Stream() {
        if (!madeDir.empty()) fs::remove_all(madeDir);
    }
};

// Built on the first call, which main makes before it runs the benchmarks, so generating the
// stream is never timed. It lives until the program exits, so the file is still there for the
// ffmpeg processes.
Stream& stream() {
    static Stream s;
    return s;
}

// Each iteration uses a new demuxer, so no parsing state carries over from the previous pass.
// block is the number of bytes per feed and must not be 0, or the feeding loop would not advance;
// the whole-file case meets this because Stream rejects empty input.
void demux(benchmark::State& state, std::size_t block) {
    const std::vector<std::uint8_t>& bytes = stream().bytes;
    std::size_t units = 0, frames = 0;
    for (auto _ : state) {
        vl::TsDemuxer d;
        d.onVideo = [&](const std::vector<std::uint8_t>& au, std::int64_t) {
            units += 1;
            // Makes the result count as used, so the compiler cannot drop the work that produced
            // it.
            benchmark::DoNotOptimize(au.data());
        };
        d.onAudio = [&](const vl::AudioPacket& a) {
            frames += 1;
            benchmark::DoNotOptimize(a.data.data());
        };
        // The last block may be shorter: 3000 bytes in blocks of 1316 are fed as 1316, 1316 and
        // 368.
        for (std::size_t at = 0; at < bytes.size(); at += block) {
            d.feed(bytes.data() + at, std::min(block, bytes.size() - at));
        }
        d.finish();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    // The counts add up over all iterations, so dividing gives the units of one pass, which can be
    // compared between the two block sizes.
    state.counters["access_units"] = static_cast<double>(units) / static_cast<double>(state.iterations());
    state.counters["aac_frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}

void BM_TsDemuxerWhole(benchmark::State& state) { demux(state, stream().bytes.size()); }
// 1316 bytes are seven packets of 188 bytes.
void BM_TsDemuxer1316(benchmark::State& state) { demux(state, 1316); }

void BM_Memcpy(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = stream().bytes;
    // Allocated before the loop so that only the copy is timed.
    std::vector<std::uint8_t> target(bytes.size());
    for (auto _ : state) {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        // Forces the copied bytes to count as written to memory; otherwise the copy could be
        // optimised away.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// ffmpeg demuxing the same file into the null muxer, timed as a whole process (start-up included).
// A second run with -benchmark gives ffmpeg's own figure for its demux loop without start-up.
std::vector<double> ffmpegLoopSeconds;

void BM_Ffmpeg(benchmark::State& state) {
    const std::string file = stream().path.string();
    const std::string timed = "ffmpeg -nostdin -v error -i " + file + " -map 0 -c copy -f null - 2>&1";
    // The log level is left at its default here, since -v error would also hide the -benchmark
    // lines. They go to standard error, hence the 2>&1.
    const std::string measured = "ffmpeg -nostdin -hide_banner -benchmark -i " + file + " -map 0 -c copy -f null - 2>&1";
    double loop = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run(timed);
        // Only the first process counts towards the reported time; the -benchmark run below comes
        // after the clock has been read.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        const std::string out = run(measured);
        const std::size_t at = out.find("rtime=");
        if (at == std::string::npos) throw std::runtime_error("No -benchmark figure from ffmpeg:\n" + out);
        // Skips the 6 characters of "rtime="; atof stops at the unit, so "rtime=0.015s" gives
        // 0.015.
        loop += std::atof(out.c_str() + at + 6);
    }
    // One mean per call of this function; repetitions add further entries, and main takes their
    // median.
    ffmpegLoopSeconds.push_back(loop / static_cast<double>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream().bytes.size()));
}

BENCHMARK(BM_TsDemuxerWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TsDemuxer1316)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
// UseManualTime makes the library use the value from SetIterationTime. The fixed count avoids
// trial runs: 5 iterations start 10 ffmpeg processes.
BENCHMARK(BM_Ffmpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Keeps each benchmark's throughput (MB/s of wall time, the median over repetitions) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keyed by the bare function name, without suffixes for options such as the iteration count,
    // so main can look up "BM_Ffmpeg" directly.
    std::map<std::string, std::vector<double>> mbps;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // Aggregate rows such as mean and median would count the same measurements twice, and
            // failed runs have no usable time.
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            // The accumulated time covers all iterations: 2 s over 5 iterations is 0.4 s each,
            // which for a 20 MB stream gives 50 MB/s.
            const double seconds = r.real_accumulated_time / static_cast<double>(r.iterations);
            mbps[r.run_name.function_name].push_back(static_cast<double>(stream().bytes.size()) / 1e6 / seconds);
        }
    }
    // Returns 0 for a benchmark that did not run. With an even count it takes the upper of the two
    // middle values, for example index 2 of 4.
    double median(const std::string& name) {
        std::vector<double>& v = mbps[name];
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows; anything left over ends the program before a
    // stream is made.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("Stream: %s, %.1f MB\n", stream().path.c_str(), static_cast<double>(stream().bytes.size()) / 1e6);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto rate = [&](const char* name) { return reporter.median(name); };
    const double whole = rate("BM_TsDemuxerWhole"), blocks = rate("BM_TsDemuxer1316");
    const double copy = rate("BM_Memcpy"), ffmpeg = rate("BM_Ffmpeg");
    std::sort(ffmpegLoopSeconds.begin(), ffmpegLoopSeconds.end());
    const double loopSeconds = ffmpegLoopSeconds.empty() ? 0 : ffmpegLoopSeconds[ffmpegLoopSeconds.size() / 2];
    const double ffmpegLoop = loopSeconds > 0 ? static_cast<double>(stream().bytes.size()) / 1e6 / loopSeconds : 0;
    std::printf("\nThroughput (MB/s, wall time, median of the repetitions)\n");
    std::printf("  TsDemuxer, whole file        %10.1f\n", whole);
    std::printf("  TsDemuxer, 1316-byte blocks  %10.1f\n", blocks);
    std::printf("  memcpy                       %10.1f\n", copy);
    std::printf("  ffmpeg process               %10.1f\n", ffmpeg);
    std::printf("  ffmpeg -benchmark rtime      %10.1f\n", ffmpegLoop);
    // A --benchmark_filter that leaves out BM_Ffmpeg or BM_Memcpy makes its rate 0, and the ratios
    // would then divide by zero.
    if (ffmpeg > 0 && copy > 0) {
        std::printf("Ratios\n");
        std::printf("  TsDemuxer / ffmpeg process   %10.2f (whole) %10.2f (1316)\n", whole / ffmpeg, blocks / ffmpeg);
        if (ffmpegLoop > 0) {
            std::printf("  TsDemuxer / ffmpeg rtime     %10.2f (whole) %10.2f (1316)\n", whole / ffmpegLoop,
                        blocks / ffmpegLoop);
        }
        std::printf("  TsDemuxer / memcpy           %10.3f (whole) %10.3f (1316)\n", whole / copy, blocks / copy);
    }
    return 0;
}
