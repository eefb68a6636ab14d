// How long a headset recording takes to be stored after RECORD_STOP, for a short and a long
// one, on the test headset: the template, filled as a session fills it, runs in recording-only
// mode over the bench's ssh at 1920x1080. Before the stop the recording is dropped from the page
// cache, as a long one on the headset's card mostly is.
//   record_stop_bench [SHORT_SECONDS [LONG_SECONDS]]    defaults 3 and 60
// Needs the VL_HEADSET_* variables (tools/headset/headset-bench.sh) and root.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "native/link/text.h"
#include "native/session/capture_script.h"
#include "tests/session/script_process.h"
#include "tests/session/slow_disk.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) throw std::runtime_error(std::string(name) + " is not set: run under tools/headset/headset-bench.sh");
  return value;
}

std::string randomCaptureName() {
  std::random_device device;
  std::string id;
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) id += '-';
    id += "0123456789abcdef"[device() % 16];
  }
  return "Vistrel-" + id + ".mp4";
}

// Records for `seconds`, stops and returns the milliseconds from RECORD_STOP to VL_RECORDED.
long recordAndStop(const std::string& script, int seconds, const fs::path& videos, std::uintmax_t& size) {
  const std::string name = randomCaptureName();
  vl::ScriptProcess s({variable("VL_HEADSET_SSH"), "VL_FAKE_VIDEO_SIZE=1920x1080 bash -c " + vl::shellQuote(script)});
  if (!s.waitLine(false, "VL_STARTED")) throw std::runtime_error("no VL_STARTED: " + s.error());
  s.send("RECORD " + name + "\n");
  if (!s.waitLine(false, "VL_RECORDING " + name)) throw std::runtime_error("no VL_RECORDING: " + s.output());
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const fs::path part = videos / ("." + name + ".part");
  size = fs::file_size(part);
  vl::SlowDisk::evict(part);
  const auto stopAt = Clock::now();
  s.send("RECORD_STOP\n");
  const bool recorded = s.waitLine(false, "VL_RECORDED " + name, std::chrono::seconds(120));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopAt).count();
  s.send("STOP\n");
  s.waitExit(std::chrono::seconds(12));
  std::error_code e;
  fs::remove(videos / name, e);
  fs::remove(part, e);
  fs::remove(videos / "thumbnails" / (name + ".jpg"), e);
  if (!recorded) throw std::runtime_error("not stored after " + std::to_string(took) + " ms: " + s.output() + s.error());
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const int shortSeconds = argc > 1 ? std::atoi(argv[1]) : 3;
    const int longSeconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const char* source = std::getenv("VL_SOURCE_DIR");
    std::ifstream in(fs::path(source ? source : ".") / "native/session/stream.sh", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str().empty()) throw std::runtime_error("no native/session/stream.sh: set VL_SOURCE_DIR");
    vl::Settings settings;
    settings.host = variable("VL_HEADSET_ADDRESS");
    settings.recordingOnly = true;
    const std::string script = vl::buildCaptureScript(settings, text.str(), variable("VL_HEADSET_PC_ADDRESS"));
    const fs::path videos = fs::path(variable("VL_HEADSET_HOME")) / "Videos" / "Vistrel";
    for (int seconds : {shortSeconds, longSeconds}) {
      std::uintmax_t size = 0;
      const long took = recordAndStop(script, seconds, videos, size);
      std::printf("recorded %3d s, %5ju MB: RECORD_STOP to VL_RECORDED %6ld ms\n", seconds, size / 1000000, took);
      std::fflush(stdout);
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "record_stop_bench: %s\n", e.what());
    return 1;
  }
}
