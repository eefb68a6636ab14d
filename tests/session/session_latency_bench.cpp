// Latency and steadiness of the headset stream on the test headset, on the machine's one wall
// clock: the headset's ffmpeg stamps each picture with the time it was captured (16 bars, the
// milliseconds modulo 65536, drawn as it leaves the real-time source), the installed template
// streams it, and this program receives, demultiplexes and decodes it as a session does.
//   session_latency_bench FPS SECONDS
// Prints the capture-to-latest-frame latency (median, 95th percentile), the PC-side share (last
// datagram of an access unit in, its frame out), lost transport packets and memory.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "native/link/file_digest.h"
#include "native/link/headset_command.h"
#include "native/link/names.h"
#include "native/link/process.h"
#include "native/link/route.h"
#include "native/media/media.h"
#include "native/media/ts_demuxer.h"
#include "native/session/capture_script.h"
#include "tests/session/headset_session.h"

namespace {

// FILETIME counts 100 ns steps from 1601; the constant moves that to 1970 and the division gives
// milliseconds. The wall clock is needed because the stamps in the picture come from it as well.
double wallMs() {
  FILETIME ft;
  GetSystemTimePreciseAsFileTime(&ft);
  const ULONGLONG t = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return static_cast<double>(t - 116444736000000000ULL) / 10000.0;  // since 1970
}

// The headset's ffmpeg with the framebuffer grab replaced by a stamped, real-time test picture.
std::string stampingFfmpeg(int fps) {
  std::string graph = "testsrc2=size=1280x720:rate=" + std::to_string(fps) +
                      ",realtime,settb=1/1000000,setpts=RTCTIME,drawbox=x=0:y=0:w=1280:h=80:color=black:t=fill";
  // Bar n is white when bit n of the capture time in milliseconds is set. A stamp of 5, bits 0 and
  // 2, lights x 0 to 79 and 160 to 239. The escaped commas keep the filter parser from splitting
  // the expression.
  for (int bit = 0; bit < 16; ++bit) {
    graph += ",drawbox=x=" + std::to_string(80 * bit) + ":y=0:w=80:h=80:color=white:t=fill:enable='eq(mod(floor(t*1000/" +
             std::to_string(1 << bit) + ")\\,2)\\,1)'";
  }
  // Once the bars are drawn, the wall-clock timestamps give way to evenly spaced ones: at 20 fps
  // frame N gets N times 50000 microseconds.
  graph += ",setpts=N*" + std::to_string(1000000 / fps);
  // The wrapper rebuilds the argument list: everything from the kmsgrab format through its input
  // becomes the test picture, a leading hwdownload is taken off the video filter, and the rest
  // passes unchanged. exec keeps the process id, so a signal meant for the wrapper reaches ffmpeg.
  return "#!/bin/bash\n"
         "a=()\n"
         "while (($#)); do\n"
         "  if [[ $1 == -f && $2 == kmsgrab ]]; then\n"
         "    shift 2; while [[ $1 != -i ]]; do shift; done; shift 2\n"
         "    a+=(-f lavfi -i \"" + graph + "\"); continue\n"
         "  fi\n"
         "  if [[ $1 == -vf ]]; then a+=(-vf \"${2#hwdownload,}\"); shift 2; continue; fi\n"
         "  a+=(\"$1\"); shift\n"
         "done\n"
         "exec /usr/bin/ffmpeg \"${a[@]}\"";
}

// Takes its own copy to sort, so the caller's order stays. The index is p times the count, rounded
// down and capped at the last element: of 100 values, 0.95 picks index 95. An empty list gives 0.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Reads and discards until the pipe closes. Without a reader a full pipe would block the process
// writing to it.
void drain(HANDLE pipe) {
  char buffer[4096];
  DWORD n;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int fps = argc > 1 ? std::atoi(argv[1]) : 20;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  try {
    HeadsetLogin login;
    vl::Settings settings = headsetSettings();
    settings.fps = fps;
    settings.port = freeUdpPort();
    const std::string ffmpeg = stampingFfmpeg(fps);
    headsetRoot("cd /usr/local/bin && mv ffmpeg ffmpeg.vl-aside && cat > ffmpeg <<'VLEOF'\n" + ffmpeg +
                "\nVLEOF\nchmod 755 ffmpeg");
    // Puts the real ffmpeg back on an exception too. It is declared after login and so is
    // destroyed before it.
    struct Restore {
      ~Restore() { headsetRoot("cd /usr/local/bin && mv -f ffmpeg.vl-aside ffmpeg"); }
    } restore;

    const vl::Route route = vl::resolveRoute(settings);
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    // The 4 MiB buffer holds datagrams that arrive while this thread is busy decoding. The timeout
    // lets the loop go on to its pings and samples when nothing arrives.
    const int buffer = 4194304, timeout = 250;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffer), 4);
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), 4);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<u_short>(settings.port));
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) throw std::runtime_error("bind");

    vl::Media media(fps);
    vl::TsDemuxer demuxer;
    double datagramIn = 0;
    std::map<std::int64_t, double> auArrival;  // pts (100 ns) -> its last datagram's arrival
    std::map<std::int64_t, double> auDecode;   // pts -> when it went into the decoder
    bool newFrame = false;
    double frameOut = 0;
    // datagramIn is set just before feed, so it holds the arrival of the datagram that completed
    // this unit.
    demuxer.onVideo = [&](const std::vector<std::uint8_t>& unit, std::int64_t pts) {
      auArrival[pts] = datagramIn;
      auDecode[pts] = wallMs();
      media.decode(unit, pts);
    };
    demuxer.onAudio = [&](const vl::AudioPacket& packet) { media.writeAudio(packet); };
    demuxer.onVideoReset = [&] { media.resync(); };
    // A flag, not a counter: if several frames come out between two looks of the loop, only the
    // latest is counted and measured.
    media.onFrame = [&] {
      newFrame = true;
      frameOut = wallMs();
    };

    // Started only after the socket is bound, so the first datagrams of the stream find a
    // receiver.
    auto process = std::make_shared<vl::Process>();
    process->start(vl::buildCommandLine(
        settings, route.headsetAddress,
        vl::buildCaptureScript(settings, vl::readFile(vl::exeDir() / "stream.sh"), route.localAddress)));
    std::thread out(drain, process->outputPipe), err(drain, process->errorPipe);

    std::vector<double> latency, pcShare, decoderShare;
    std::uint64_t datagrams = 0, bytes = 0, frames = 0;
    SIZE_T startMemory = 0, peakMemory = 0, endMemory = 0;
    std::vector<char> data(65536);
    const double start = wallMs();
    double lastPing = start, lastSample = start;
    while (wallMs() - start < seconds * 1000.0) {
      const int n = recvfrom(s, data.data(), 65536, 0, nullptr, nullptr);
      const double now = wallMs();
      if (n > 0) {
        ++datagrams;
        bytes += static_cast<std::uint64_t>(n);
        datagramIn = now;
        demuxer.feed(reinterpret_cast<const std::uint8_t*>(data.data()), static_cast<std::size_t>(n));
      }
      if (newFrame) {
        newFrame = false;
        ++frames;
        const vl::FrameSnapshot shot = media.snapshot();
        unsigned stamp = 0;
        for (int bit = 0; bit < 16; ++bit) {
          // Samples the middle of each bar, row 40, where compression blurs least; a pixel has 4
          // bytes and +1 is green. At width 1280, bit 2 is read at (40 * 1280 + 200) * 4 = 205600,
          // plus 1.
          const std::size_t at = (static_cast<std::size_t>(40) * static_cast<std::size_t>(shot.width) + 80 * bit + 40) * 4;
          if (at + 2 < shot.bgra.size() && shot.bgra[at + 1] > 128) stamp |= 1u << bit;
        }
        // The stamp has only the low 16 bits, so the age is the difference modulo 65536. If the
        // clock's low bits read 50 and the stamp 65500, the frame is 86 ms old. Ages of 65.5 s or
        // more would wrap around.
        const double captured = frameOut - static_cast<double>((static_cast<std::uint64_t>(frameOut) - stamp) % 65536);
        // The first seconds settle the pipeline; measure after them.
        if (now - start > 3000) {
          latency.push_back(frameOut - captured);
          const auto arrival = auArrival.find(shot.time);
          if (arrival != auArrival.end()) pcShare.push_back(frameOut - arrival->second);
          const auto decode = auDecode.find(shot.time);
          if (decode != auDecode.end()) decoderShare.push_back(frameOut - decode->second);
        }
        // Drops the units older than the frame shown, so the maps do not grow with the run; the
        // entry of this very frame stays.
        auArrival.erase(auArrival.begin(), auArrival.lower_bound(shot.time));
        auDecode.erase(auDecode.begin(), auDecode.lower_bound(shot.time));
      }
      if (now - lastPing >= 3000) {
        process->write("PING\n");
        lastPing = now;
      }
      if (now - lastSample >= 1000) {
        PROCESS_MEMORY_COUNTERS_EX m{};
        // The extended structure is passed through the pointer type of the basic one, and the size
        // tells the call which it is.
        m.cb = sizeof m;
        GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&m), sizeof m);
        // Zero stands for not yet taken, so this keeps the first sample after the 3 s of settling.
        if (now - start > 3000 && startMemory == 0) startMemory = m.WorkingSetSize;
        peakMemory = std::max(peakMemory, m.WorkingSetSize);
        endMemory = m.WorkingSetSize;
        lastSample = now;
      }
    }
    process->write("STOP\n");
    // The script gets 12 s to end by itself before the process is killed.
    if (!process->wait(12000)) process->kill();
    process->kill();
    // The readers return only when the pipes close, so the joins come after the process has been
    // ended.
    out.join();
    err.join();
    closesocket(s);

    std::printf("stream: 1280x720 at %d fps for %d s, %llu datagrams (%llu bytes), %llu frames decoded\n", fps,
                seconds, static_cast<unsigned long long>(datagrams), static_cast<unsigned long long>(bytes),
                static_cast<unsigned long long>(frames));
    std::printf("capture to latest frame: median %.1f ms, p95 %.1f ms (%zu frames)\n", percentile(latency, 0.5),
                percentile(latency, 0.95), latency.size());
    std::printf("PC side (last datagram of the unit in, frame out): median %.1f ms, p95 %.1f ms (%zu frames)\n",
                percentile(pcShare, 0.5), percentile(pcShare, 0.95), pcShare.size());
    std::printf("  of which the decoder and conversion (unit into Media::decode, frame out): median %.1f ms, p95 %.1f ms\n",
                percentile(decoderShare, 0.5), percentile(decoderShare, 0.95));
    std::printf("lost transport packets (continuity gaps): %llu\n",
                static_cast<unsigned long long>(demuxer.continuityErrors));
    std::printf("working set: %.1f MiB after 3 s, peak %.1f MiB, end %.1f MiB\n", startMemory / 1048576.0,
                peakMemory / 1048576.0, endMemory / 1048576.0);
    // The callback refers to locals declared after media, which are destroyed before it, so it is
    // detached while they still exist.
    media.onFrame = nullptr;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
