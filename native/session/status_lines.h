// The capture script's status lines and the collected text of its other output.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace vl {

inline constexpr std::size_t kOutputLogLimit = 12000;
inline constexpr std::size_t kPendingLineLimit = 16384;

inline constexpr const char* kRecordFailedMessage =
    "The headset could not finalize the recording. The original may be recoverable on the headset.";

// What the status-line handler shares with the session that runs it.
struct StatusContext {
  std::atomic<bool>& started;
  std::atomic<std::uint64_t>& lastVideoTick;
  std::function<void(int type, std::string text)> emit;
  bool recordingOnly = false;
  std::mutex& outputLogMutex;
  std::string& outputLog;  // ordinary lines, each with its line feed, about 12000 bytes at most
};

// One line without its line end. Status lines raise events; other non-empty lines are kept in
// the output log while it holds fewer than 12000 bytes. Safe to call from both readers at once.
void handleStatusLine(StatusContext& context, const std::string& line);

// Text-mode splitting of a pipe: appends `data` to `pending` and calls `onLine` for every
// complete line (one carriage return before the line feed removed). An unfinished line longer
// than 16384 bytes is discarded.
void splitLines(std::string& pending, const char* data, std::size_t size,
                const std::function<void(const std::string&)>& onLine);

}  // namespace vl
