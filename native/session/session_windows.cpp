#include "native/session/session.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <objbase.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "native/link/file_digest.h"
#include "native/link/headset_command.h"
#include "native/link/names.h"
#include "native/link/route.h"
#include "native/link/text.h"
#include "native/media/ts_demuxer.h"
#include "native/session/capture_script.h"
#include "native/session/receivers.h"
#include "native/session/recording_finish.h"
#include "native/session/rtmp_redaction.h"
#include "native/session/status_lines.h"
#include "native/session/tick.h"

namespace vl {

Session::Session(Settings s)
    : Session(std::move(s), [](std::int32_t fps) { return std::make_shared<Media>(fps); }) {}

Session::Session(Settings s, MediaFactory factory) : settings(std::move(s)), makeMedia(std::move(factory)) {}

// Follows the same path as stop, then joins. The callback is cleared only after the join, when the
// session thread can no longer call it.
Session::~Session() {
  stopRequested = true;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (process_) (void)process_->write("STOP\n");
  }
  if (thread.joinable()) thread.join();
  onEvent = nullptr;
}

void Session::start() { thread = std::thread([this] { run(); }); }

// The flag also covers a stop before the child exists: run then skips its wait loop and sends STOP
// itself. With a running child, the loop notices the flag within about 100 ms.
void Session::stop() {
  stopRequested = true;
  std::lock_guard<std::mutex> lock(mutex);
  if (process_) (void)process_->write("STOP\n");
}

// Holding the mutex during the write keeps run from releasing its shared process pointer
// meanwhile.
bool Session::send(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex);
  return process_ ? process_->write(line) : false;
}

std::shared_ptr<Media> Session::media() {
  std::lock_guard<std::mutex> lock(mutex);
  return media_;
}

std::string Session::address() {
  std::lock_guard<std::mutex> lock(mutex);
  return headsetAddress;
}

void Session::emit(int type, std::string text) {
  if (!onEvent) return;
  // The stream key is a secret: no text the user sees may carry it.
  onEvent(Event{type, redactEventText(type, std::move(text), settings.rtmpTarget)});
}

void Session::run() {
  (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);

  TsDemuxer demuxer;
  std::atomic<bool> running{true};
  std::atomic<bool> started{false};
  std::atomic<std::uint64_t> lastVideoTick{tickMs()};
  std::mutex outputLogMutex;
  std::string outputLog;
  SOCKET udpSocket = INVALID_SOCKET;
  std::thread udpThread, outputThread, errorThread;
  std::shared_ptr<Media> media;
  std::shared_ptr<Process> process;
  // Finishes a local recording that still runs, at the end of the stream or on a way out.
  const std::function<std::string()> stopRecording = [&media] {
    return toUtf8(media->stopRecording().wstring());
  };
  const EmitFunction emitter = [this](int type, std::string text) { emit(type, std::move(text)); };
  // Shared with the reader threads, so it lives until they are joined at the very end.
  StatusContext status{started, lastVideoTick, emitter, settings.recordingOnly, outputLogMutex, outputLog};
  const std::function<void(const std::string&)> statusHandler = [&status](const std::string& line) {
    handleStatusLine(status, line);
  };
  std::optional<PipeContext> pipes;

  try {
    const Route route = resolveRoute(settings);
    {
      std::lock_guard<std::mutex> lock(mutex);
      headsetAddress = route.headsetAddress;
    }
    if (!settings.recordingOnly) {
      media = makeMedia(settings.fps);
      media->onFrame = [this, &lastVideoTick] {
        lastVideoTick = tickMs();
        emit(FrameDecoded, {});
      };
      // The stream goes on; the user learns that the recording ended and what became of it.
      media->onRecordingFailed = [this](const std::string& message) { emit(Error, message); };
      std::lock_guard<std::mutex> lock(mutex);
      media_ = media;
    }
    if (media) {
      Media* m = media.get();
      demuxer.onVideo = [m](const std::vector<std::uint8_t>& unit, std::int64_t pts) { m->decode(unit, pts); };
      demuxer.onAudio = [m](const AudioPacket& packet) { m->writeAudio(packet); };
      demuxer.onVideoReset = [m] { m->resync(); };
    }
    if (!settings.usb && !settings.recordingOnly) {
      udpSocket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
      if (udpSocket == INVALID_SOCKET) throw std::runtime_error("Cannot open UDP socket");
      const int exclusive = 1, buffer = 4194304, timeout = 250;
      setsockopt(udpSocket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), 4);
      setsockopt(udpSocket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffer), 4);
      setsockopt(udpSocket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), 4);
      sockaddr_in local{};
      local.sin_family = AF_INET;
      local.sin_addr.s_addr = htonl(INADDR_ANY);
      local.sin_port = htons(static_cast<u_short>(settings.port));
      if (bind(udpSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        throw std::runtime_error("UDP port is in use. Choose another port in settings.");
      in_addr source{};
      inet_pton(AF_INET, route.headsetAddress.c_str(), &source);
      udpThread = std::thread(receiveUdp, UdpContext{source.s_addr, running, udpSocket, demuxer, emitter,
                                                     stopRequested});
    }

    process = std::make_shared<Process>();
    const std::string templateText = readFile(exeDir() / "stream.sh");
    const std::string script = buildCaptureScript(settings, templateText, route.localAddress);
    process->start(buildCommandLine(settings, route.headsetAddress, script));
    {
      std::lock_guard<std::mutex> lock(mutex);
      process_ = process;
    }

    pipes.emplace(PipeContext{media != nullptr, demuxer, statusHandler, emitter, stopRequested});
    const auto pipeReader = [&pipes](HANDLE pipe, bool binary) { readPipe(*pipes, pipe, binary); };
    outputThread = std::thread(pipeReader, process->outputPipe, settings.usb);
    errorThread = std::thread(pipeReader, process->errorPipe, false);

    std::uint64_t lastPing = tickMs();
    while (!stopRequested) {
      if (process->wait(100)) break;
      const std::uint64_t now = tickMs();
      if (now - lastPing >= 3000) {
        (void)process->write("PING\n");
        lastPing = now;
      }
      const std::uint64_t video = lastVideoTick;
      if (started && !settings.recordingOnly && now > video && now - video > 20000) {
        emit(Error,
             "No video received for 20 seconds. Check the headset camera, UDP firewall, and network "
             "route. USB avoids network routing.");
        stopRequested = true;
      }
    }
    if (stopRequested) {
      (void)process->write("STOP\n");
      (void)process->wait(12000);
    }
    // The child has ended or had its grace. A descendant that inherited one of its pipes (ssh's
    // password prompt) would keep a reader waiting: end the whole job first. What the child
    // wrote stays in the pipes for the readers.
    process->kill();
    running = false;
    if (udpThread.joinable()) udpThread.join();
    if (outputThread.joinable()) outputThread.join();
    if (errorThread.joinable()) errorThread.join();

    if (media) {
      demuxer.finish();
      media->finishInput();
      finishLocalRecording(stopRecording, emitter);
      media->onFrame = nullptr;
      media->onRecordingFailed = nullptr;
    }
    if (!stopRequested && process->exitCode() != 0) {
      std::lock_guard<std::mutex> lock(outputLogMutex);
      emit(Error, outputLog.empty() ? "The headset connection ended unexpectedly." : outputLog);
    }
  } catch (const std::exception& e) {
    emit(Error, e.what());
  }

  running = false;
  if (process) process->kill();
  if (udpThread.joinable()) udpThread.join();
  if (outputThread.joinable()) outputThread.join();
  if (errorThread.joinable()) errorThread.join();
  if (udpSocket != INVALID_SOCKET) closesocket(udpSocket);
  // A local recording the steps above did not reach (the final flush threw, say) is finished
  // here, now that nothing decodes: its file gets its name and the user is told where it is.
  if (media) {
    try {
      finishLocalRecording(stopRecording, emitter);
    } catch (const std::exception& e) {
      emit(Error, e.what());
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (media_) {
      media_->onFrame = nullptr;
      media_->onRecordingFailed = nullptr;
    }
    process_.reset();
  }
  SetThreadExecutionState(ES_CONTINUOUS);
  CoUninitialize();
  emit(Ended, {});
}

}  // namespace vl
