#include "native/link/command_runner.h"
#include "native/link/headset_installer.h"
#include "native/link/route.h"

namespace vl {

std::string installHeadsetApp(const Settings& settings) {
  const std::string command = installerCommand();
  const Route route = resolveRoute(settings);
  // Longer than the headset's own 1800 s limit and its 10 s grace, so the headset ends it first.
  const std::string output = runCommand(settings, route.headsetAddress, command, {}, 1900000);
  return installerResultMessage(output);
}

}  // namespace vl
