// Runs one shell command on the headset to its end (ssh or adb as a child process) and hands
// back what it printed. Synchronous: for background tasks and test threads, never the UI thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "native/link/process.h"
#include "native/link/settings.h"

namespace vl {

// The command's standard output (at most 1 MiB) when `outputFile` is empty; otherwise the output
// is streamed into that file (created or truncated) and the result is empty. `timeoutMs` is a
// fixed limit, except that 300000 means 300 s until the first output and then 30 s of silence at
// most. Throws std::runtime_error with the headset side's error output, or "Headset command
// failed or timed out." when that is empty. When the output file cannot be opened or written,
// the command is ended at once and the message names the cause on this PC and the file or its
// folder (outputFileFailure). A partly written output file is left for the caller.
std::string runCommand(const Settings& settings, const std::string& address, const std::string& command,
                       const std::filesystem::path& outputFile, uint32_t timeoutMs);

// The error drain: reads the child's error pipe to its end and keeps the first 16 KiB or so in
// `errorText`, dropping the rest so the child never blocks on a full pipe.
void collectStderr(Process& process, std::string& errorText);

}  // namespace vl
