/*
 * Runs the listing command on the headset and passes its output to the parser.
 */
#include "native/link/command_runner.h"
#include "native/session/capture_library.h"

namespace vl {

std::vector<Capture> listCaptures(const Settings& settings, const std::string& address) {
  return parseLibrary(runCommand(settings, address, kCaptureListingCommand, {}, 300000));
}

}  // namespace vl
