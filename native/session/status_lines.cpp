/*
 * Cuts raw pipe data into lines and sorts each line into an event, nothing, or the output log.
 * splitLines keeps the unfinished tail in the caller's buffer, so a line may arrive over several
 * calls. handleStatusLine sees one complete line and keeps no state of its own; everything it
 * changes is reached through the context.
 */
#include "native/session/status_lines.h"

#include "native/session/event.h"
#include "native/session/tick.h"

namespace vl {
namespace {

bool startsWith(const std::string& text, const char* prefix, std::size_t length) {
  return text.size() >= length && text.compare(0, length, prefix) == 0;
}

}  // namespace

void handleStatusLine(StatusContext& c, const std::string& line) {
  if (line == "VL_STARTED") {
    c.started = true;
    c.lastVideoTick = tickMs();
    c.emit(Started, c.recordingOnly ? "Ready to record" : "Waiting for video\xE2\x80\xA6");
  } else if (startsWith(line, "VL_RECORDING ", 13)) {
    c.emit(HeadsetRecording, line.substr(13));
  } else if (startsWith(line, "VL_RECORDED ", 12)) {
    c.emit(HeadsetRecorded, line.substr(12));
  } else if (startsWith(line, "VL_RECORD_ERROR", 15) || startsWith(line, "VL_RECORD_REJECTED", 18)) {
    c.emit(Error, kRecordFailedMessage);
  } else if (startsWith(line, "VL_", 3) || line.empty()) {
    // other status lines and blank lines carry nothing for the user
  } else {
    std::lock_guard<std::mutex> lock(c.outputLogMutex);
    // The size is tested before the append, so one line may pass the limit: at 11999 bytes a
    // 100-byte line is still added whole.
    if (c.outputLog.size() < kOutputLogLimit) {
      c.outputLog += line;
      c.outputLog += '\n';
    }
  }
}

void splitLines(std::string& pending, const char* data, std::size_t size,
                const std::function<void(const std::string&)>& onLine) {
  pending.append(data, size);
  std::size_t start = 0;
  std::size_t feed;
  while ((feed = pending.find('\n', start)) != std::string::npos) {
    std::string line = pending.substr(start, feed - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = feed + 1;
    onLine(line);
  }
  pending.erase(0, start);
  if (pending.size() > kPendingLineLimit) pending.clear();
}

}  // namespace vl
